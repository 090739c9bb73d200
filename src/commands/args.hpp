#pragma once
// The bridge's argument readers, one per kind. Each looks its key up in the
// call's arguments object and decodes it strictly; any failure is the shell's
// invalid-argument text naming the key and the command (an AppError::Message,
// so it reaches the user as it stands).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "config_store/app_config.hpp"
#include "core/error.hpp"
#include "core/records.hpp"

namespace zn::commands {

// "invalid args `{key}` for command `{command}`: {detail}".
AppError invalid_args(const Call& call, std::string_view key, std::string_view detail);

// The value under `key`: fails for a bytes payload and for a missing key.
Result<const nlohmann::json*> arg_value(const Call& call, std::string_view key);

// text: a JSON string.
Result<std::string> arg_text(const Call& call, std::string_view key);
// optional text: a string; null and an absent key read as none.
Result<std::optional<std::string>> arg_optional_text(const Call& call, std::string_view key);
// flag: true or false.
Result<bool> arg_flag(const Call& call, std::string_view key);
// number: any JSON number.
Result<double> arg_number(const Call& call, std::string_view key);
// index: a non-negative integer (1.5, 3.0 and -1 are refused).
Result<std::uint64_t> arg_index(const Call& call, std::string_view key);
// count: a non-negative integer up to 4,294,967,295.
Result<std::uint32_t> arg_count(const Call& call, std::string_view key);
// value: any JSON value, kept as it is.
Result<nlohmann::json> arg_json(const Call& call, std::string_view key);
// timeline: an array of TimelineItem records.
Result<std::vector<TimelineItem>> arg_timeline(const Call& call, std::string_view key);
// lines: an array of SubLine records.
Result<std::vector<SubLine>> arg_lines(const Call& call, std::string_view key);
// source: a VoiceSource name, or a one-member object {name: null}.
Result<VoiceSource> parse_voice_source_arg(const Call& call, std::string_view key);
// mode: a VoiceMode name in the same forms.
Result<VoiceMode> arg_mode(const Call& call, std::string_view key);
// config: a whole AppConfig, read as the configuration file is read.
Result<AppConfig> arg_config(const Call& call, std::string_view key);

}  // namespace zn::commands
