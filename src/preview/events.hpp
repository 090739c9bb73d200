#pragma once
// The events of a preview session and their payloads (records written key by
// key in a fixed order; a number that is not finite is written as null).
#include <string>
#include <string_view>
#include <vector>

#include "preview/segment_list.hpp"
#include "progress/progress.hpp"

namespace zn::preview {

inline constexpr std::string_view EVENT_PLAN = "preview://plan";
inline constexpr std::string_view EVENT_SEG = "preview://seg";
inline constexpr std::string_view EVENT_DONE = "preview://done";
inline constexpr std::string_view EVENT_ERROR = "preview://error";

// A finished segment: its fragmented file, how long it lasts when appended
// after another, and its media type; all three empty (and 0) when there is
// nothing to play.
struct PreviewSegReady {
    std::string session_id;
    std::size_t index = 0;
    std::string path;
    double dur = 0.0;
    std::string codec;
};

// {session_id, segs: [{index, dur, text, orig_start}], start_index}
std::string plan_payload(std::string_view session_id, const std::vector<PreviewPlanSeg>& segs, std::size_t start_index);
// {session_id, index, path, dur, codec}
std::string seg_payload(const PreviewSegReady& seg);
// {session_id}
std::string done_payload(std::string_view session_id);
// {session_id, msg}
std::string failed_payload(std::string_view session_id, std::string_view msg);

// Sending never fails: a sink that cannot deliver drops the event.
void emit_preview_plan(EventSink& events, std::string_view session_id, const std::vector<PreviewPlanSeg>& segs,
                       std::size_t start_index);
void emit_preview_seg(EventSink& events, const PreviewSegReady& seg);
void emit_preview_done(EventSink& events, std::string_view session_id);
void emit_preview_error(EventSink& events, std::string_view session_id, std::string_view msg);

}  // namespace zn::preview
