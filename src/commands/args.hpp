#pragma once
// The bridge's argument readers. Each looks its key up in the call's
// arguments object and decodes it strictly; any failure is the shell's
// invalid-argument text naming the key and the command (an AppError::Message,
// so it reaches the user as it stands).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "error.hpp"
#include "records.hpp"

namespace zn::commands {

// "invalid args `{key}` for command `{command}`: {detail}".
AppError invalid_args(const Call& call, std::string_view key, std::string_view detail);

// The value under `key`: fails for a bytes payload and for a missing key.
Result<const nlohmann::json*> arg_value(const Call& call, std::string_view key);

// A text argument: a JSON string.
Result<std::string> arg_text(const Call& call, std::string_view key);
// An optional text argument: a JSON string, or none for null and for a missing key.
Result<std::optional<std::string>> arg_optional_text(const Call& call, std::string_view key);
// A flag argument: true or false.
Result<bool> arg_flag(const Call& call, std::string_view key);
// A timeline argument: an array of TimelineItem records.
Result<std::vector<TimelineItem>> arg_timeline(const Call& call, std::string_view key);
// A lines argument: an array of SubLine records.
Result<std::vector<SubLine>> arg_lines(const Call& call, std::string_view key);
// A VoiceSource argument: its name, or a one-member object {name: null}.
Result<VoiceSource> parse_voice_source_arg(const Call& call, std::string_view key);

// The JSON reader's message for a value of the wrong type:
// "invalid type: integer `5`, expected a string".
std::string invalid_type_detail(const nlohmann::json& v, std::string_view expected);

}  // namespace zn::commands
