#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zn {

// The user-chosen path of one external tool ("ffmpeg", "whisper", "whisper_model"),
// read straight from the configuration file's "tools" member, trimmed. Never fails:
// an unreadable file, a missing or non-text member, or a blank text answer none.
std::optional<std::string> configured_tool_path(std::string_view key);

}  // namespace zn
