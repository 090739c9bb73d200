/*
 * Writes each preview event's payload as ordered JSON, so keys come out in the order they are
 * assigned, and the emit functions send each payload under its event name to the sink.
 * plan_payload lists every planned segment, while the segment, done and error payloads each carry
 * a single record tagged with the session id.
 */
#include "preview/events.hpp"

#include <nlohmann/json.hpp>

#include "json/json_write.hpp"

namespace zn::preview {

using nlohmann::ordered_json;

std::string plan_payload(std::string_view session_id, const std::vector<PreviewPlanSeg>& segs, std::size_t start_index) {
    ordered_json j;
    j["session_id"] = std::string(session_id);
    // "segs" is set to an empty array before the loop, so a plan with no segments still sends
    // "segs": [] rather than leaving the key out.
    auto& list = j["segs"] = ordered_json::array();
    for (const auto& s : segs) {
        ordered_json o;
        o["index"] = s.index;
        o["dur"] = s.dur;
        // A segment without text gets an explicit null, so every entry carries the same four keys.
        o["text"] = s.text ? ordered_json(*s.text) : ordered_json(nullptr);
        o["orig_start"] = s.orig_start;
        list.push_back(std::move(o));
    }
    // start_index is assigned after the list, so it comes last in the written record.
    j["start_index"] = start_index;
    return json::dump(j);
}

std::string seg_payload(const PreviewSegReady& seg) {
    ordered_json j;
    j["session_id"] = seg.session_id;
    j["index"] = seg.index;
    j["path"] = seg.path;
    j["dur"] = seg.dur;
    j["codec"] = seg.codec;
    return json::dump(j);
}

std::string done_payload(std::string_view session_id) {
    ordered_json j;
    j["session_id"] = std::string(session_id);
    return json::dump(j);
}

std::string failed_payload(std::string_view session_id, std::string_view msg) {
    ordered_json j;
    j["session_id"] = std::string(session_id);
    j["msg"] = std::string(msg);
    return json::dump(j);
}

void emit_preview_plan(EventSink& events, std::string_view session_id, const std::vector<PreviewPlanSeg>& segs,
                       std::size_t start_index) {
    // The payload is built in full before emit, so the sink receives one finished string per
    // event.
    events.emit(EVENT_PLAN, plan_payload(session_id, segs, start_index));
}

void emit_preview_seg(EventSink& events, const PreviewSegReady& seg) { events.emit(EVENT_SEG, seg_payload(seg)); }

void emit_preview_done(EventSink& events, std::string_view session_id) {
    events.emit(EVENT_DONE, done_payload(session_id));
}

void emit_preview_error(EventSink& events, std::string_view session_id, std::string_view msg) {
    events.emit(EVENT_ERROR, failed_payload(session_id, msg));
}

}  // namespace zn::preview
