#pragma once
// start_phase2_original: starts the original-voice render as a job.
#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "core/error.hpp"

namespace zn::commands {

// Arguments in order: videoPath, timeline, burnSubs, denoiseOutput. Answers the job id.
Result<nlohmann::ordered_json> cmd_start_phase2_original(const Call& call);

}  // namespace zn::commands
