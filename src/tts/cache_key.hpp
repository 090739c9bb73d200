#pragma once
// The key under which callers cache a synthesized clip: the MD5 of a text made
// of the source, the voice, the provider's parameters and the text spoken.
// The key text is a stored format: changing how it is written invalidates
// every cached clip.
#include <string>
#include <string_view>

#include "config_store/app_config.hpp"
#include "core/records.hpp"

namespace zn::tts {

// "Minimax", "Aliyun", "Volcano", "EdgeTts", "CustomApi", "Recording".
std::string_view voice_source_name(VoiceSource source);

// A text as the key writes it: in double quotes; backslash before '"' and
// '\'; tab, CR, LF and NUL as \t, \r, \n, \0; other characters that do not
// print (controls, format characters, separators other than the blank,
// private use) as \u{hex}.
std::string quoted_text(std::string_view s);

// One parameter record as "TypeName { field: value, ... }".
std::string render_params(const MinimaxParams& p);
std::string render_params(const AliyunParams& p);
std::string render_params(const VolcanoParams& p);
std::string render_params(const EdgeParams& p);

// "<source name>|<voice id>|<parameters>|<text>", the input of the digest.
std::string voice_cache_key_text(VoiceSource source, std::string_view voice_id, const AppConfig& cfg,
                                 std::string_view text);
// Its MD5 as 32 lower-case hexadecimal digits.
std::string voice_cache_key(VoiceSource source, std::string_view voice_id, const AppConfig& cfg,
                            std::string_view text);

}  // namespace zn::tts
