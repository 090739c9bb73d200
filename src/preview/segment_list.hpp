#pragma once
// What a preview session renders, as values: its segments (the plan entries of
// the synthesized voice, or the enabled rows of the speaker's own voice), the
// per-segment facts it announces, where it starts and in which order its
// workers take segments. Nothing here touches a file.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/plan/new_times.hpp"
#include "pipeline/plan/render_plan.hpp"
#include "core/records.hpp"

namespace zn::preview {

// The session's segments: in voice mode "clone" the plan, else the enabled rows.
// A segment's index is its position here.
struct SegmentList {
    std::vector<pipeline::PlanSegment> plan;  // voice mode "clone"
    std::vector<TimelineItem> rows;           // voice mode "original"
    bool from_plan = false;

    std::size_t size() const { return from_plan ? plan.size() : rows.size(); }
    std::optional<std::string> text(std::size_t i) const { return from_plan ? plan[i].text : rows[i].text; }
    double start(std::size_t i) const { return from_plan ? plan[i].start : rows[i].start; }
    double end(std::size_t i) const { return from_plan ? plan[i].end : rows[i].end; }
};

SegmentList original_segments(const std::vector<TimelineItem>& timeline);
SegmentList clone_segments(std::vector<pipeline::PlanSegment> plan);

using Span = std::pair<double, double>;  // (start, end) in the source

// end - start, or 0 when that is negative or not a number.
std::vector<double> preview_seg_durations(const SegmentList& segs);
std::vector<std::optional<std::string>> preview_seg_texts(const SegmentList& segs);
std::vector<Span> preview_seg_spans(const SegmentList& segs);

// The first segment to render. With `start_orig` above 0.001 s: the segment whose
// start is nearest to it (the lower index on a tie). Otherwise the first segment
// after which the running sum of durations exceeds start_time + 0.01, else the last.
// The list must not be empty.
std::size_t preview_start_index(const std::vector<double>& durations, const std::vector<Span>& spans,
                                double start_time, double start_orig);

// One entry of the plan event.
struct PreviewPlanSeg {
    std::size_t index = 0;
    double dur = 0.0;
    std::optional<std::string> text;
    double orig_start = 0.0;
    bool operator==(const PreviewPlanSeg&) const = default;
};

std::vector<PreviewPlanSeg> preview_plan_segs(const std::vector<double>& durations,
                                              const std::vector<std::optional<std::string>>& texts,
                                              const std::vector<Span>& spans);

// (start, end, duration) of every segment whose rendered duration exceeds 0.001 s, in order.
std::vector<pipeline::KeptSpan> preview_kept_spans(const std::vector<double>& durations, const std::vector<Span>& spans);

// The next segment a worker takes: the first index from `seek` to the end, then
// from 0 up to min(seek, n), that is neither done nor in flight; none when all are.
// `taken(i)` says whether segment i is done or in flight.
template <class Taken>
std::optional<std::size_t> pick_segment(std::size_t seek, std::size_t n, Taken&& taken) {
    for (std::size_t i = seek; i < n; ++i)
        if (!taken(i)) return i;
    for (std::size_t i = 0; i < std::min(seek, n); ++i)
        if (!taken(i)) return i;
    return std::nullopt;
}

// What a worker does next: take a segment, wait until a run ends or the seek
// moves, or finish (no segment is left free).
enum class PickKind { Take, Wait, Finish };
struct Pick {
    PickKind kind = PickKind::Finish;
    std::size_t index = 0;
    // The segment at the seek position: the one the user waits for; nothing
    // else starts until it is done.
    bool sought = false;
    bool operator==(const Pick&) const = default;
};

// The segments in flight and whether the sought one is among them.
struct RunsUnderWay {
    std::size_t count = 0;
    bool sought = false;
};

// The next pick (pick_segment's order) with `regular` runs at once and, when
// `room_for_sought`, one more beside them for the segment at the seek position:
// a seek away from the runs under way starts its segment at once rather than
// after one of them (a run is never stopped). Without that room the sought
// segment takes a regular place.
template <class Taken>
Pick next_pick(std::size_t seek, std::size_t n, Taken&& taken, RunsUnderWay running, std::size_t regular,
               bool room_for_sought) {
    auto i = pick_segment(seek, n, taken);
    if (!i) return {PickKind::Finish};
    if (running.sought) return {PickKind::Wait};
    if (*i == seek) {
        const std::size_t places = regular + (room_for_sought ? 1 : 0);
        return running.count < places ? Pick{PickKind::Take, *i, true} : Pick{PickKind::Wait};
    }
    return running.count < regular ? Pick{PickKind::Take, *i, false} : Pick{PickKind::Wait};
}

}  // namespace zn::preview
