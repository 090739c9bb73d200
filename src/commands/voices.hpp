#pragma once
// The voice commands: registering a voice trained in a provider's console.
#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "error.hpp"

namespace zn::commands {

// Arguments voiceId, name (both trimmed). Answer: the stored id.
Result<nlohmann::ordered_json> cmd_add_volcano_voice(const Call& call);
Result<nlohmann::ordered_json> cmd_add_aliyun_voice(const Call& call);

}  // namespace zn::commands
