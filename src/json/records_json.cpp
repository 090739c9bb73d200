/*
 * Defines the field tables of the five records declared in records_json.hpp. Each table is a
 * function-local static array built on the first call, and the returned span refers to that array,
 * so the span stays valid for the life of the program. The order of entries is the key order
 * to_ordered writes and the position order the array form of a record is read in.
 */
#include "json/records_json.hpp"

namespace zn::json {

namespace {
// Def members that are not given keep the value they have in the value-initialised record that
// read_into starts from.
constexpr Need Req = Need::Required;
constexpr Need Def = Need::Defaulted;
}  // namespace

std::span<const FieldDesc<SubWord>> RecordDesc<SubWord>::fields() {
    static const FieldDesc<SubWord> f[] = {
        field<&SubWord::text>("text", Req),
        field<&SubWord::start>("start", Req),
        field<&SubWord::end>("end", Req),
    };
    return f;
}

std::span<const FieldDesc<SubLine>> RecordDesc<SubLine>::fields() {
    static const FieldDesc<SubLine> f[] = {
        field<&SubLine::text>("text", Req),
        field<&SubLine::start>("start", Req),
        field<&SubLine::end>("end", Req),
    };
    return f;
}

std::span<const FieldDesc<TimelineItem>> RecordDesc<TimelineItem>::fields() {
    // Only kind, start and end must be present. An object with just those three reads, and the
    // other six members keep their values from TimelineItem{}.
    static const FieldDesc<TimelineItem> f[] = {
        field<&TimelineItem::kind>("kind", Req),
        field<&TimelineItem::start>("start", Req),
        field<&TimelineItem::end>("end", Req),
        field<&TimelineItem::text>("text", Def),
        field<&TimelineItem::enabled>("enabled", Def),
        field<&TimelineItem::speed>("speed", Def),
        field<&TimelineItem::muted>("muted", Def),
        field<&TimelineItem::ai_muted>("ai_muted", Def),
        field<&TimelineItem::sub_hidden>("sub_hidden", Def),
    };
    return f;
}

std::span<const FieldDesc<Voice>> RecordDesc<Voice>::fields() {
    static const FieldDesc<Voice> f[] = {
        field<&Voice::id>("id", Req),
        field<&Voice::name>("name", Req),
        field<&Voice::source>("source", Req),
        field<&Voice::is_english>("is_english", Def),
        field<&Voice::preview_path>("preview_path", Def),
    };
    return f;
}

std::span<const FieldDesc<ProcessedEntry>> RecordDesc<ProcessedEntry>::fields() {
    // All seven keys are required, so a stored entry missing any one of them fails to read.
    static const FieldDesc<ProcessedEntry> f[] = {
        field<&ProcessedEntry::video_path>("video_path", Req),
        field<&ProcessedEntry::video_size>("video_size", Req),
        field<&ProcessedEntry::video_mtime>("video_mtime", Req),
        field<&ProcessedEntry::video_md5>("video_md5", Req),
        field<&ProcessedEntry::result_name>("result_name", Req),
        field<&ProcessedEntry::result_md5>("result_md5", Req),
        field<&ProcessedEntry::processed_at>("processed_at", Req),
    };
    return f;
}

}  // namespace zn::json
