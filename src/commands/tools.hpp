#pragma once
// detect_env and set_tool_path: where ffmpeg, the recognition engine and its
// model are, and pinning a path for each of them.
#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "config_store/app_config.hpp"
#include "core/error.hpp"

namespace zn::commands {

// No arguments. Answers the EnvStatus for the configured model size.
Result<nlohmann::ordered_json> cmd_detect_env(const Call& call);
// Arguments in order: kind (text), path (optional text). Saves the entry and
// answers the EnvStatus detected afterwards.
Result<nlohmann::ordered_json> cmd_set_tool_path(const Call& call);

// The entry `kind` ("ffmpeg", "whisper", "whisper_model") of the tool paths;
// null for any other kind.
std::optional<std::string>* tool_entry(ToolPaths& tools, std::string_view kind);

// The path as stored: trimmed of white space; none or a blank path is none
// (automatic detection).
std::optional<std::string> normalized_tool_path(const std::optional<std::string>& path);

}  // namespace zn::commands
