#pragma once
// The render with the speaker's own voice: the kept rows become pieces (cached
// in the work folder's 片段, several cut at a time), joined, and moved beside
// the source as "{stem}_原声.mp4" with its SRT.
#include <filesystem>
#include <string>
#include <vector>

#include "config_store/app_config.hpp"
#include "core/error.hpp"
#include "pipeline/pieces/original_pieces.hpp"
#include "progress/progress.hpp"
#include "core/records.hpp"

namespace zn::pipeline {

// Answers the path of the output video.
Result<std::filesystem::path> run_phase2_original(const ProgressSink& sink, const std::filesystem::path& video,
                                                  const std::vector<TimelineItem>& rows, const SubStyle& style,
                                                  bool burn_subs, bool denoise_output);

}  // namespace zn::pipeline
