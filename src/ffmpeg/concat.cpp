/*
 * Joins video or audio files with ffmpeg's concat input. It writes a list of quoted absolute
 * paths, with each piece's duration when known, to a new temporary file, runs ffmpeg on it, then
 * deletes the file. A video join first tries stream copy and falls back to re-encoding unless the
 * disk is full. A single video piece is copied directly, without a list.
 */
#include "ffmpeg/concat.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "ffmpeg/media_reader.hpp"
#include "fs/disk_space.hpp"
#include "ffmpeg/number_text.hpp"
#include "ffmpeg/op_args.hpp"
#include "ffmpeg/runner.hpp"
#include "logging/log.hpp"
#include "text/utf8.hpp"

namespace zn::ffmpeg {

namespace fs = std::filesystem;

namespace {

// Shared across threads, so two lists created in the same nanosecond still get different names.
std::atomic<std::uint64_t> list_counter{0};

fs::path absolute_input(const fs::path& p) {
    // The list lives in the temporary folder, so a relative path is anchored to the current folder
    // here. If the current folder cannot be read, the path is kept as given.
    if (p.string().starts_with('/')) return p;
    std::error_code ec;
    auto cwd = fs::current_path(ec);
    if (ec) return p;
    return cwd / p;
}

fs::path new_list_path() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    std::uint64_t n = list_counter.fetch_add(1);
    std::error_code ec;
    auto tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return tmp / fmt::format("zntk_{}_{}_{}.txt", ::getpid(), ns < 0 ? 0 : ns, n);
}

Status write_new_file(const fs::path& path, const std::string& content) {
    // O_EXCL makes creation fail rather than reuse an existing file, and mode 0600 keeps the list
    // private.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(AppError::Io(std::error_code(errno, std::generic_category())));
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        // A write interrupted by a signal is retried. A short write continues from the bytes
        // already done.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            auto ec = std::error_code(errno, std::generic_category());
            ::close(fd);
            return fail(AppError::Io(ec));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return fail(AppError::Io(std::error_code(errno, std::generic_category())));
    return {};
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

}  // namespace

Result<std::string> join_list_text(const std::vector<JoinPiece>& pieces) {
    std::string text;
    for (const auto& piece : pieces) {
        std::string path = absolute_input(piece.path).string();
        // The list is read line by line, so a newline inside a path would break the entry.
        if (path.find_first_of("\n\r") != std::string::npos)
            return fail(AppError::Invalid("路径含换行符，无法拼接: " + text::path_to_text(piece.path)));
        text += "file '";
        for (char c : path) {
            // Example: /a/it's.mp4 is written as file '/a/it'\''s.mp4'.
            if (c == '\'') text += "'\\''";  // close the quote, a literal quote, reopen
            else text += c;
        }
        text += "'\n";
        // The duration line gives each piece an explicit length in the join.
        if (piece.seconds) text += "duration " + plain_decimal(*piece.seconds) + "\n";
    }
    return text;
}

Result<std::string> concat_list_text(const std::vector<fs::path>& inputs) {
    std::vector<JoinPiece> pieces;
    for (const auto& input : inputs) pieces.push_back({input, std::nullopt});
    return join_list_text(pieces);
}

namespace {

Result<fs::path> write_list_text(const std::string& text) {
    auto path = new_list_path();
    ZN_CHECK(write_new_file(path, text));
    return path;
}

}  // namespace

Result<fs::path> write_concat_list(const std::vector<fs::path>& inputs) {
    return write_list_text(ZN_TRY(concat_list_text(inputs)));
}

Status join_pieces(const std::vector<JoinPiece>& pieces, const fs::path& output) {
    if (pieces.empty()) return fail(AppError::Invalid("没有视频片段可拼接"));
    // One piece needs no list: it is copied straight to the output.
    if (pieces.size() == 1) return run_ffmpeg(copy_single_args(pieces.front().path, output));
    auto list = ZN_TRY(write_list_text(ZN_TRY(join_list_text(pieces))));
    auto joined = run_ffmpeg(concat_copy_args(list, output));
    // A full disk would only fill up again, after minutes of re-encoding.
    if (!joined && !zn::fs::is_disk_full(joined.error())) {
        logging::warn("zentrik_lib::ffmpeg", "concat copy 失败，尝试 re-encode");
        joined = run_ffmpeg(concat_video_reencode_args(list, output));
    }
    // The list is removed after the last attempt, whatever its result.
    remove_quietly(list);
    return joined;
}

Status concat_videos(const std::vector<fs::path>& inputs, const fs::path& output) {
    std::vector<JoinPiece> pieces;
    for (const auto& input : inputs) {
        // A piece whose length cannot be read gets no duration line, and the join proceeds without
        // it.
        auto length = read_piece_length(input);
        pieces.push_back({input, length ? std::optional<double>(*length) : std::nullopt});
    }
    return join_pieces(pieces, output);
}

Status concat_audio(const std::vector<fs::path>& inputs, const fs::path& output) {
    if (inputs.empty()) return fail(AppError::Invalid("没有音频片段可拼接"));
    // Audio has no single-file shortcut and no re-encode fallback; a failed join is returned as
    // is.
    auto list = ZN_TRY(write_concat_list(inputs));
    auto joined = run_ffmpeg(concat_audio_args(list, output));
    remove_quietly(list);
    return joined;
}

}  // namespace zn::ffmpeg
