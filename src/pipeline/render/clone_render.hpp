#pragma once
// The render with a synthesized voice: the edited rows become planned pieces,
// each welded into a clip over its synthesized sentence (cached in the work
// folder), joined into "{stem}_AI声.mp4" beside the source with its SRT, the
// spoken sentences as "{stem}.mp3", the output timing and a registry record.
#include <filesystem>
#include <string>
#include <vector>

#include "config_store/app_config.hpp"
#include "core/error.hpp"
#include "progress/progress.hpp"
#include "core/records.hpp"

namespace zn::pipeline {

// Answers the path of the output video.
Result<std::filesystem::path> run_phase2_clone(const ProgressSink& sink, const std::filesystem::path& video,
                                               const std::vector<TimelineItem>& rows,
                                               const std::vector<SubLine>& lines, VoiceSource voice_source,
                                               const std::string& voice_id, const AppConfig& config, bool burn_subs,
                                               bool denoise_output);

}  // namespace zn::pipeline
