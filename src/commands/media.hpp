#pragma once
// The video commands: load_video (probe and remember among the recent files),
// export_srt and check_processed.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "core/error.hpp"
#include "ffmpeg/probe.hpp"

namespace zn::commands {

// The recent files after opening `path`: its earlier entries removed, it put
// first, at most eight kept.
void remember_recent_file(std::vector<std::string>& recent, const std::string& path);

// {path, duration, width, height, fps}.
nlohmann::ordered_json video_info_value(const ffmpeg::VideoInfo& info);

Result<nlohmann::ordered_json> cmd_load_video(const Call& call);
Result<nlohmann::ordered_json> cmd_export_srt(const Call& call);
Result<nlohmann::ordered_json> cmd_check_processed(const Call& call);

}  // namespace zn::commands
