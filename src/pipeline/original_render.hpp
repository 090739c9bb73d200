#pragma once
// The render with the speaker's own voice: kept rows are cut one after another
// (cached in the work folder's 片段), joined, and moved beside the source as
// "{stem}_原声.mp4" with its SRT.
#include <filesystem>
#include <string>
#include <vector>

#include "config_store/app_config.hpp"
#include "error.hpp"
#include "progress/progress.hpp"
#include "records.hpp"

namespace zn::pipeline {

// The cache key text of one original-voice piece (hashed into "orig_{md5}.mp4").
// `picture` is "|v2" or "|v2|b{burn}|st{fingerprint}".
std::string orig_piece_key(const std::string& video_md5, const TimelineItem& row, double speed, bool denoise_part,
                           const std::string& picture);

// Answers the path of the output video.
Result<std::filesystem::path> run_phase2_original(const ProgressSink& sink, const std::filesystem::path& video,
                                                  const std::vector<TimelineItem>& rows, const SubStyle& style,
                                                  bool burn_subs, bool denoise_output);

}  // namespace zn::pipeline
