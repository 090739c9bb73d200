/*
 * Thin readers that hand a JSON value, or JSON text, to the generic record readers with the record
 * type to build. Their errors pass through unchanged.
 */
#include "json/arg_readers.hpp"

#include "json/records_json.hpp"

namespace zn {

Result<std::vector<TimelineItem>> parse_timeline_arg(const nlohmann::json& v) {
    return json::read_value<std::vector<TimelineItem>>(v);
}

Result<std::vector<SubLine>> parse_sub_lines_arg(const nlohmann::json& v) {
    return json::read_value<std::vector<SubLine>>(v);
}

Result<VoiceSource> voice_source_from_value(const nlohmann::json& v) { return json::read_value<VoiceSource>(v); }
Result<VoiceMode> voice_mode_from_value(const nlohmann::json& v) { return json::read_value<VoiceMode>(v); }

Result<std::vector<Voice>> voice_list_from_value(const nlohmann::json& v) {
    return json::read_value<std::vector<Voice>>(v);
}

// Starts from raw text, so the errors of the text reader, with their positions, reach the caller.
Result<std::vector<Voice>> parse_voice_list(std::string_view text) { return json::read_text<std::vector<Voice>>(text); }

}  // namespace zn
