/*
 * A JSON list of rendered videos is kept with size, modification time, hashes and result name,
 * read leniently and written under a file lock. record_processed gathers the video's stat data and
 * the current time. Under the lock it reloads the list, drops any entry with the same path text,
 * appends the new one and rewrites the file. Failure is logged as a warning, never returned.
 */
#include "config_store/processed_registry.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "config_store/folders.hpp"
#include "fs/file_lock.hpp"
#include "fs/state_file.hpp"
#include "json/json_write.hpp"
#include "json/records_json.hpp"
#include "logging/log.hpp"
#include "text/utf8.hpp"

namespace zn {

namespace {

// The last component as text: "a/b.mp4" and "a/b.mp4/" give "b.mp4"; "", "/" and ".." give "".
std::string last_component(const std::filesystem::path& p) {
    auto q = p;
    // A trailing separator gives an empty filename, so step up once: "a/b.mp4/" becomes "a/b.mp4".
    if (q.filename().empty() && q.has_relative_path()) q = q.parent_path();
    auto name = q.filename();
    if (name == "..") return {};
    return text::path_to_text(name);
}

std::uint64_t now_secs() {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // A clock reading before the epoch becomes 0 instead of wrapping in the unsigned cast.
    return secs.count() > 0 ? static_cast<std::uint64_t>(secs.count()) : 0;
}

}  // namespace

Result<std::filesystem::path> processed_path() { return ZN_TRY(data_dir()) / "processed_videos.json"; }

std::vector<ProcessedEntry> load_processed() {
    auto path = processed_path();
    if (!path) return {};
    auto text = fs::read_text(*path);
    if (!text) return {};
    auto list = json::read_text<std::vector<ProcessedEntry>>(*text);
    if (!list) return {};
    return std::move(*list);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> file_size_mtime(const std::filesystem::path& p) {
    struct stat st{};
    // A negative mtime is treated like a failed stat, so the unsigned cast below never sees it.
    if (::stat(p.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
    return std::pair{static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_mtim.tv_sec)};
}

void record_processed(const std::filesystem::path& video, const std::filesystem::path& result,
                      const std::string& video_md5, const std::string& result_md5) {
    // A video that cannot be stat'ed still gets an entry, with size and mtime 0.
    auto [size, mtime] = file_size_mtime(video).value_or(std::pair<std::uint64_t, std::uint64_t>{0, 0});
    ProcessedEntry entry{text::path_to_text(video), size, mtime, video_md5, last_component(result), result_md5,
                         now_secs()};

    auto path = processed_path();
    if (!path) return;
    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);
    // Read, change and write as one step, so an entry another render (of this
    // process or another) adds meanwhile is kept. Without the lock file no write would work.
    auto file_lock = fs::FileLock::acquire(*path);
    Status written = file_lock ? Status{} : fail(file_lock.error());
    if (written) {
        auto list = load_processed();
        // The removal matches the path text exactly, then the new entry is appended, so a
        // re-rendered video moves to the end of the list.
        std::erase_if(list, [&](const ProcessedEntry& e) { return e.video_path == entry.video_path; });
        list.push_back(std::move(entry));
        written = fs::write_replace(*path, json::dump_pretty(json::to_ordered(list)), std::nullopt);
    }
    if (!written)
        logging::warn("zentrik_lib::config_store", "处理记录未能写入",
                      {{"path", text::path_to_text(*path)}, {"error", app_error_text(written.error())}});
}

}  // namespace zn
