/*
 * Gives json_read its descriptions of the shared records. Each enumeration gets a type name and a
 * fixed list of text names. Each record gets a name and a span of field descriptors answered by
 * fields().
 */
#pragma once
// JSON descriptors of the shared records and enumerations (read and written by json_read).
#include <array>
#include <span>

#include "json/json_read.hpp"
#include "records.hpp"

namespace zn::json {

template <>
struct EnumDesc<TimelineKind> {
    static constexpr const char* name = "TimelineKind";
    // More names than the declared array size do not compile; fewer names would leave null
    // entries.
    static constexpr std::array<const char*, 2> names{"subtitle", "gap"};
};
template <>
struct EnumDesc<VoiceSource> {
    static constexpr const char* name = "VoiceSource";
    // Each enumeration has its own list even where names overlap, as "recording" does here and in
    // VoiceMode.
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
    // Text names need not be identifiers: "large-v3" carries a hyphen.
    static constexpr std::array<const char*, 3> names{"small", "medium", "large-v3"};
};

template <>
struct RecordDesc<SubWord> {
    static constexpr const char* name = "SubWord";
    // Answers read-only field descriptors, one span for the whole record type.
    static std::span<const FieldDesc<SubWord>> fields();
};
template <>
struct RecordDesc<SubLine> {
    static constexpr const char* name = "SubLine";
    static std::span<const FieldDesc<SubLine>> fields();
};
template <>
struct RecordDesc<TimelineItem> {
    static constexpr const char* name = "TimelineItem";
    static std::span<const FieldDesc<TimelineItem>> fields();
};
template <>
struct RecordDesc<Voice> {
    static constexpr const char* name = "Voice";
    static std::span<const FieldDesc<Voice>> fields();
};
template <>
struct RecordDesc<ProcessedEntry> {
    static constexpr const char* name = "ProcessedEntry";
    static std::span<const FieldDesc<ProcessedEntry>> fields();
};

}  // namespace zn::json
