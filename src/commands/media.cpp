/*
 * Video commands that probe a file, write subtitles and compare a file with the processed
 * registry. load_video probes the file, stamps the caller's path onto the result and records the
 * file in the configuration's recent list. check_processed finds the video by exact path and
 * compares its current size and modification time with the stored ones.
 */
#include "commands/media.hpp"

#include <algorithm>

#include "commands/args.hpp"
#include "commands/command_modules.hpp"
#include "config_store/store.hpp"
#include "config_store/processed_registry.hpp"
#include "subtitle/srt.hpp"

namespace zn::commands {

namespace {
constexpr std::size_t RECENT_FILES_KEPT = 8;
}  // namespace

// erase removes every copy, so duplicates never build up. For example, [a,b,c] opening b gives
// [b,a,c], and a ninth distinct file pushes the oldest off the end.
void remember_recent_file(std::vector<std::string>& recent, const std::string& path) {
    std::erase(recent, path);
    recent.insert(recent.begin(), path);
    if (recent.size() > RECENT_FILES_KEPT) recent.resize(RECENT_FILES_KEPT);
}

nlohmann::ordered_json video_info_value(const ffmpeg::VideoInfo& info) {
    nlohmann::ordered_json j;
    j["path"] = info.path;
    j["duration"] = info.duration;
    j["width"] = info.width;
    j["height"] = info.height;
    j["fps"] = info.fps;
    return j;
}

Result<nlohmann::ordered_json> cmd_load_video(const Call& call) {
    std::string path = ZN_TRY(arg_text(call, "path"));
    auto info = ZN_TRY(ffmpeg::probe_video(path));
    // The probe's own path is replaced with the caller's text, so the answer and the recent list
    // use the same string.
    info.path = path;
    // Remembering the file is best effort: a configuration that cannot be
    // loaded or saved costs only the recent-files entry.
    (void)update_app_config([&](AppConfig& cfg) { remember_recent_file(cfg.recent_files, path); });
    return video_info_value(info);
}

Result<nlohmann::ordered_json> cmd_export_srt(const Call& call) {
    auto subs = ZN_TRY(arg_lines(call, "subs"));
    std::string path = ZN_TRY(arg_text(call, "path"));
    ZN_CHECK(subtitle::write_srt(subs, path));
    return nullptr;
}

Result<nlohmann::ordered_json> cmd_check_processed(const Call& call) {
    std::string video = ZN_TRY(arg_text(call, "video"));
    auto entries = load_processed();
    auto it = std::find_if(entries.begin(), entries.end(), [&](const ProcessedEntry& e) { return e.video_path == video; });
    nlohmann::ordered_json j;
    if (it == entries.end()) {
        j["processed"] = false;
        j["changed"] = false;
        j["result_name"] = "";
        return j;
    }
    // Size and time only: the content is not hashed again.
    auto [size, mtime] = file_size_mtime(video).value_or(std::pair<std::uint64_t, std::uint64_t>{0, 0});
    j["processed"] = true;
    j["changed"] = size != it->video_size || mtime != it->video_mtime;
    j["result_name"] = it->result_name;
    return j;
}

void register_media_commands(CommandTable& t) {
    // Async moves the probe and the configuration update onto a thread of their own, so the caller
    // never waits on them.
    t.emplace("load_video", Command{CommandKind::Async, cmd_load_video});
    t.emplace("export_srt", Command{CommandKind::Immediate, cmd_export_srt});
    t.emplace("check_processed", Command{CommandKind::Immediate, cmd_check_processed});
}

}  // namespace zn::commands
