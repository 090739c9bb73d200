/*
 * Turns a session's segments into the plain vectors the preview announces and schedules by.
 * Durations, texts and source spans share indexes, and preview_start_index and preview_kept_spans
 * read durations and spans together.
 */
#include "preview/segment_list.hpp"

#include <cmath>
#include <limits>

namespace zn::preview {

SegmentList original_segments(const std::vector<TimelineItem>& timeline) {
    SegmentList s;
    // Disabled rows are dropped, so indexes count enabled rows only.
    for (const auto& r : timeline)
        if (r.enabled) s.rows.push_back(r);
    return s;
}

SegmentList clone_segments(std::vector<pipeline::PlanSegment> plan) {
    SegmentList s;
    s.plan = std::move(plan);
    s.from_plan = true;
    return s;
}

std::vector<double> preview_seg_durations(const SegmentList& segs) {
    std::vector<double> out;
    for (std::size_t i = 0; i < segs.size(); ++i) {
        double d = segs.end(i) - segs.start(i);
        // Start 5 and end 3 give 0 rather than -2.
        out.push_back(std::isnan(d) || d < 0.0 ? 0.0 : d);
    }
    return out;
}

std::vector<std::optional<std::string>> preview_seg_texts(const SegmentList& segs) {
    std::vector<std::optional<std::string>> out;
    for (std::size_t i = 0; i < segs.size(); ++i) out.push_back(segs.text(i));
    return out;
}

std::vector<Span> preview_seg_spans(const SegmentList& segs) {
    std::vector<Span> out;
    for (std::size_t i = 0; i < segs.size(); ++i) out.emplace_back(segs.start(i), segs.end(i));
    return out;
}

std::size_t preview_start_index(const std::vector<double>& durations, const std::vector<Span>& spans,
                                double start_time, double start_orig) {
    // Any start_orig of 0.001 s or less falls back to the time-based search.
    if (start_orig > 0.001) {
        std::size_t best = 0;
        double best_gap = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < spans.size(); ++i) {
            double gap = std::fabs(spans[i].first - start_orig);
            if (gap < best_gap) {
                best = i;
                best_gap = gap;
            }
        }
        return best;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < durations.size(); ++i) {
        sum += durations[i];
        // With durations 2, 3, 4, start_time 4 gives index 1 (5 > 4.01). Start_time 5 gives index
        // 2, since 5 is not above 5.01.
        if (sum > start_time + 0.01) return i;
    }
    // A start past the total lands on the last segment.
    return durations.empty() ? 0 : durations.size() - 1;
}

std::vector<PreviewPlanSeg> preview_plan_segs(const std::vector<double>& durations,
                                              const std::vector<std::optional<std::string>>& texts,
                                              const std::vector<Span>& spans) {
    std::vector<PreviewPlanSeg> out;
    // texts and spans must be at least as long as durations.
    for (std::size_t i = 0; i < durations.size(); ++i) out.push_back({i, durations[i], texts[i], spans[i].first});
    return out;
}

std::vector<pipeline::KeptSpan> preview_kept_spans(const std::vector<double>& durations, const std::vector<Span>& spans) {
    std::vector<pipeline::KeptSpan> out;
    for (std::size_t i = 0; i < durations.size(); ++i)
        if (durations[i] > 0.001) out.push_back({spans[i].first, spans[i].second, durations[i]});
    return out;
}

}  // namespace zn::preview
