#pragma once
// The job commands (start_phase1, cancel_job, set_paused) and the commands
// around them (detect_noise, preload_whisper).
#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "core/error.hpp"

namespace zn::commands {

Result<nlohmann::ordered_json> cmd_start_phase1(const Call& call);
Result<nlohmann::ordered_json> cmd_cancel_job(const Call& call);
Result<nlohmann::ordered_json> cmd_set_paused(const Call& call);
Result<nlohmann::ordered_json> cmd_detect_noise(const Call& call);
Result<nlohmann::ordered_json> cmd_preload_whisper(const Call& call);

}  // namespace zn::commands
