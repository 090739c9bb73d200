#pragma once
// The voice commands: the catalogues (preset tables, the live Edge list),
// registering a voice trained in a provider's console, cloning one from a
// sample, and a short audition sample of any voice.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "core/error.hpp"
#include "core/records.hpp"

namespace zn::commands {

// The preset voices of a source, in table order; empty for custom_api and
// recording. Volcano rows listed by category are named "{category} ({short id})".
std::vector<Voice> preset_voice_list(VoiceSource source);
// Appends the voice unless one with the same id is already listed.
void push_voice_unique(std::vector<Voice>& list, Voice voice);

Result<nlohmann::ordered_json> cmd_list_preset_voices(const Call& call);
Result<nlohmann::ordered_json> cmd_list_edge_voices(const Call& call);
// Arguments voiceId, name (both trimmed). Answer: the stored id.
Result<nlohmann::ordered_json> cmd_add_volcano_voice(const Call& call);
Result<nlohmann::ordered_json> cmd_add_aliyun_voice(const Call& call);
// Arguments samplePath, name. Answer: the new voice id.
Result<nlohmann::ordered_json> cmd_clone_voice_minimax(const Call& call);

// The id as a file-name part: every character but ASCII letters, digits and
// "-" becomes one "_".
std::string safe_voice_file_id(std::string_view voice_id);
// Arguments source, voiceId, text. Answer: the path of the sample MP3.
Result<nlohmann::ordered_json> cmd_preview_voice(const Call& call);

}  // namespace zn::commands
