/*
 * Builds the names of the files and folders kept in a video's work folder, derives that folder's
 * path from the video's path, and supplies the file helpers the jobs share. Those helpers are a
 * tree removal that never follows a symbolic link, MD5 digests, and a move that falls back to
 * copying when a rename fails. remove_tree_nofollow checks the top path itself, then hands the
 * open folder to clear_dir_fd, which recurses through sub-folders by descriptor. move_file takes a
 * hidden name from partial_beside so the destination only ever appears whole.
 */
#include "pipeline/work/work_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "fs/disk_space.hpp"
#include "logging/log.hpp"
#include "text/digest.hpp"
#include "text/utf8.hpp"

namespace zn::pipeline {

std::string asr_cache_name(std::string_view md5, std::string_view label) {
    return fmt::format("asr_{}_{}.json", md5, label);
}
std::string new_times_name(std::string_view mode) { return fmt::format("new_times_{}.json", mode); }
std::string tts_cache_name(std::string_view key) { return fmt::format("tts_{}.mp3", key); }
std::string tts_denoised_cache_name(std::string_view key) { return fmt::format("tts_{}_dn.mp3", key); }
std::string weld_piece_name(std::string_view key) { return fmt::format("weld_{}.mov", key); }
std::string orig_piece_name(std::string_view key) { return fmt::format("orig_{}.mp4", key); }
std::string simp_piece_name(std::string_view key) { return fmt::format("simp_{}.mp4", key); }
std::string preview_seg_name(std::string_view key) { return fmt::format("pseg_{}.mp4", key); }
// The index is zero-padded to at least four digits: 7 gives "sil_0007.mp3" and 12345 gives
// "sil_12345.mp3", so names sort by position up to 9999.
std::string silence_name(std::size_t i) { return fmt::format("sil_{:04}.mp3", i); }
std::string seg_mix_name(std::size_t i) { return fmt::format("seg_{:04}_mix.mp3", i); }
std::string seg_sub_name(std::size_t i) { return fmt::format("seg_{:04}_sub.ass", i); }
std::string seg_video_name(std::size_t i) { return fmt::format("seg_{:04}_v.mp4", i); }
std::string seg_raw_name(std::size_t i) { return fmt::format("seg_{:04}_raw.mp4", i); }
std::string audio_wav_name(std::string_view stem) { return fmt::format("{}_audio.wav", stem); }

namespace {

// The path with trailing separators dropped ("a/b/" names "b"), the root kept.
fs::path without_trailing_slash(const fs::path& p) {
    // The size check keeps a lone "/" intact, while "a/b//" becomes "a/b".
    std::string s = p.native();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return fs::path(s);
}

bool has_file_name(const fs::path& p) {
    auto name = p.filename();
    // A path such as "/" or "a/.." has no real last component here, so callers fall back to their
    // defaults.
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

fs::path video_parent_dir(const fs::path& video) {
    fs::path p = without_trailing_slash(video);
    // An empty path, ".", ".." and "/" all land here and give ".".
    if (!has_file_name(p)) return fs::path(".");
    return p.parent_path();
}

std::string file_stem_or_output(const fs::path& video) {
    fs::path p = without_trailing_slash(video);
    if (!has_file_name(p)) return "output";
    return text::path_to_text(p.stem());
}

fs::path work_dir_for(const fs::path& video) {
    // For example, "/v/clip.final.mp4" gives "/v/clip.final_缓存", because only the last extension
    // is dropped.
    return video_parent_dir(video) / fmt::format("{}_缓存", file_stem_or_output(video));
}

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Empties the directory open at `fd` (ownership taken). Every entry is looked at
// without following links, and sub-folders are opened relative to their parent
// with O_NOFOLLOW, so a link swapped in meanwhile is never descended into.
std::error_code clear_dir_fd(int fd) {
    // On success the DIR owns the descriptor and the deleter closes both. On failure the
    // descriptor is still ours, so it is closed by hand.
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        auto ec = last_error();
        ::close(fd);
        return ec;
    }
    // All names are gathered before anything is removed, so unlinking never happens while readdir
    // is still walking the same folder.
    std::vector<std::string> names;
    // readdir returns null both at the end and on error, and only errno tells the two apart.
    errno = 0;
    while (dirent* e = ::readdir(dir.get())) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    if (errno != 0) return last_error();
    int dfd = ::dirfd(dir.get());
    for (const auto& name : names) {
        struct stat st {};
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished between the listing and this check is skipped, not treated as
            // a failure.
            if (errno == ENOENT) continue;
            return last_error();
        }
        if (S_ISDIR(st.st_mode)) {
            // If a link was swapped in after fstatat, O_NOFOLLOW makes the open fail instead of
            // descending into it.
            int child = ::openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) return last_error();
            // The child's descriptor passes to the recursive call, which closes it on every path.
            if (auto ec = clear_dir_fd(child)) return ec;
            // The sub-folder is removed only after it has been emptied. ENOENT is tolerated in
            // case something else removed it first.
            if (::unlinkat(dfd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return last_error();
        } else if (::unlinkat(dfd, name.c_str(), 0) != 0 && errno != ENOENT) {
            return last_error();
        }
    }
    return {};
}

}  // namespace

Status remove_tree_nofollow(const fs::path& p) {
    auto failure = [&](std::error_code ec) { return fail(zn::fs::io_failure(ec, p)); };
    struct stat st {};
    // lstat looks at the path itself, so a link to a folder is unlinked just like a file.
    if (::lstat(p.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return failure(last_error());
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(p.c_str()) != 0 && errno != ENOENT) return failure(last_error());
        return {};
    }
    // O_NOFOLLOW covers a link swapped in between the lstat and this open.
    int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failure(last_error());
    if (auto ec = clear_dir_fd(fd)) return failure(ec);
    if (::rmdir(p.c_str()) != 0 && errno != ENOENT) return failure(last_error());
    return {};
}

std::optional<std::string> file_md5(const fs::path& p) { return zn::text::file_digest_hex(p, zn::text::DigestKind::Md5); }

std::string md5_hex(std::string_view text) { return zn::text::digest_hex(text, zn::text::DigestKind::Md5); }

fs::path partial_beside(const fs::path& to) {
    static std::atomic<std::uint64_t> serial{0};
    // For example, "/w/out.mp4" gives "/w/.out.mp4.4321-0.part". The process id keeps names apart
    // across processes, and the atomic counter keeps them apart across threads and calls.
    return to.parent_path() / fmt::format(".{}.{}-{}.part", to.filename().string(), ::getpid(), serial++);
}

Status move_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // A plain rename is tried first. The copy path below runs only when it fails, as it does
    // across file systems.
    fs::rename(from, to, ec);
    if (!ec) return {};
    // Across disks: copied beside the destination and renamed, so no one sees half a file there.
    const fs::path partial = partial_beside(to);
    fs::copy_file(from, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(partial, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        // The error names the destination while the source still exists; when the source is gone,
        // the source is named.
        return fail(zn::fs::io_failure(ec, fs::exists(from, ignored) ? to : from));
    }
    fs::remove(from, ec);  // both files may stay; the destination is complete
    return {};
}

}  // namespace zn::pipeline
