#pragma once
// Raw reads of single keys of the configuration file, without building the
// record: a file the record reader refuses can still answer them.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zn {

// The configuration file as a free-form JSON value; none when it cannot be read or parsed.
std::optional<nlohmann::json> read_config_value();

// The user-chosen path of one external tool ("ffmpeg", "whisper", "whisper_model"),
// read straight from the configuration file's "tools" member, trimmed. Never fails:
// an unreadable file, a missing or non-text member, or a blank text answer none.
std::optional<std::string> configured_tool_path(std::string_view key);

}  // namespace zn
