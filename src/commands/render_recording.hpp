#pragma once
// start_recording: starts the render under a re-recorded voice as a job.
#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "core/error.hpp"

namespace zn::commands {

// Arguments in order: videoPath, timeline, subsA, mp3Path, burnSubs, denoiseOutput. Answers the job id.
Result<nlohmann::ordered_json> cmd_start_recording(const Call& call);

}  // namespace zn::commands
