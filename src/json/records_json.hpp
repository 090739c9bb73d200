/*
 * Ties the shared enumerations and records to the JSON reader and writer. Each EnumDesc lists
 * variant names by position, so enum value k reads and writes as names[k]. Each ZN_JSON_RECORD
 * declares a descriptor whose fields are defined in records_json.cpp.
 */
#pragma once
// JSON descriptors of the shared records and enumerations (read and written by json_read).
#include <array>
#include <span>

#include "json/json_read.hpp"
#include "core/records.hpp"

namespace zn::json {

// Reordering an enumeration's values without reordering these names changes both what is stored
// and what is read back.
template <>
struct EnumDesc<TimelineKind> {
    static constexpr const char* name = "TimelineKind";
    static constexpr std::array<const char*, 2> names{"subtitle", "gap"};
};
template <>
struct EnumDesc<VoiceSource> {
    static constexpr const char* name = "VoiceSource";
    static constexpr std::array<const char*, 6> names{"minimax", "aliyun", "volcano", "edge_tts", "custom_api", "recording"};
};
template <>
struct EnumDesc<VoiceMode> {
    static constexpr const char* name = "VoiceMode";
    static constexpr std::array<const char*, 3> names{"original", "clone", "recording"};
};
template <>
struct EnumDesc<ModelSize> {
    static constexpr const char* name = "ModelSize";
    static constexpr std::array<const char*, 3> names{"small", "medium", "large-v3"};
};

ZN_JSON_RECORD(SubWord);
ZN_JSON_RECORD(SubLine);
ZN_JSON_RECORD(TimelineItem);
ZN_JSON_RECORD(Voice);
ZN_JSON_RECORD(ProcessedEntry);

}  // namespace zn::json
