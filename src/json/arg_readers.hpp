#pragma once
// Readers of the shared records from a command's argument (a parsed JSON value).
// Failures are AppError::Json with the reader's message; the command layer wraps
// it into its invalid-argument text.
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/records.hpp"

namespace zn {

Result<std::vector<TimelineItem>> parse_timeline_arg(const nlohmann::json& v);
Result<std::vector<SubLine>> parse_sub_lines_arg(const nlohmann::json& v);
Result<VoiceSource> voice_source_from_value(const nlohmann::json& v);
Result<VoiceMode> voice_mode_from_value(const nlohmann::json& v);

// A list of voices from a parsed value, or from JSON text (strict: duplicates refused, positions in errors).
Result<std::vector<Voice>> voice_list_from_value(const nlohmann::json& v);
Result<std::vector<Voice>> parse_voice_list(std::string_view text);

}  // namespace zn
