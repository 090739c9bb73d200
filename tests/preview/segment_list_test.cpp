// The session's pure rules: durations, the start index, the order in which
// workers take segments and when they wait, the plan entries and the kept spans.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "preview/segment_list.hpp"
#include "support/timeline_rows.hpp"

using namespace zn;
using namespace zn::preview;

namespace {

using test::timeline_row;

// Gives each start a one-second span, so {0, 5, 9} becomes (0,1), (5,6), (9,10); the cases below
// use the starts, and the kept-span check also uses the first span's end of 1.0.
std::vector<Span> spans_at(const std::vector<double>& starts) {
    std::vector<Span> out;
    for (double s : starts) out.emplace_back(s, s + 1.0);
    return out;
}

}  // namespace

TEST(PreviewSegments, EnabledRowsWithDurationsTextsAndSpans) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The second row is disabled and drops out, while the gap at 2.0 that ends before it starts
    // and the row with a NaN end both stay.
    auto segs = original_segments({timeline_row(TimelineKind::Subtitle, 0.0, 1.5, "一"),
                                   timeline_row(TimelineKind::Gap, 1.5, 2.0, std::nullopt, 1.0, false),
                                   timeline_row(TimelineKind::Gap, 2.0, 1.0, std::nullopt),
                                   timeline_row(TimelineKind::Subtitle, 3.0, nan, "三")});
    ASSERT_EQ(segs.size(), 3u);
    // Those two rows get duration 0 rather than a negative or NaN value.
    EXPECT_EQ(preview_seg_durations(segs), (std::vector<double>{1.5, 0.0, 0.0}));
    EXPECT_EQ(preview_seg_texts(segs), (std::vector<std::optional<std::string>>{"一", std::nullopt, "三"}));
    auto spans = preview_seg_spans(segs);
    EXPECT_EQ(spans[1], Span(2.0, 1.0));

    // A gap has text null in the plan; each entry carries its index and source start.
    auto plan = preview_plan_segs({1.5, 0.0, 0.0}, preview_seg_texts(segs), spans);
    EXPECT_EQ(plan[1], (PreviewPlanSeg{1, 0.0, std::nullopt, 2.0}));
    EXPECT_EQ(plan[2].orig_start, 3.0);
}

TEST(PreviewSegments, StartIndex) {
    struct Case {
        const char* what;
        std::vector<double> durations;
        std::vector<double> starts;
        double start_time;
        double start_orig;
        // A start_orig above 0.001 picks the nearest span start, with a tie going to the lower
        // index; otherwise durations are summed until the sum exceeds start_time + 0.01, so {1, 2,
        // 1} at 0.99 gives index 1, because the first sum of 1.0 does not exceed 1.0.
        std::size_t want;
    } cases[] = {
        {"start_orig 0.001 uses the output time", {1, 1, 1}, {0, 5, 9}, 1.5, 0.001, 1},
        {"start_orig 0.0011 uses the nearest start", {1, 1, 1}, {0, 5, 9}, 1.5, 0.0011, 0},
        {"nearest start", {1, 1, 1}, {0, 5, 9}, 0.0, 6.9, 1},
        {"a tie goes to the lower index", {1, 1, 1}, {0, 5, 9}, 0.0, 7.0, 1},
        {"output time inside the second segment", {1, 2, 1}, {0, 5, 9}, 2.5, 0.0, 1},
        {"the sum must exceed start_time + 0.01", {1, 2, 1}, {0, 5, 9}, 0.99, 0.0, 1},
        {"beyond the total: the last", {1, 2, 1}, {0, 5, 9}, 100.0, 0.0, 2},
        {"below -0.01: the first even with duration 0", {0, 2, 1}, {0, 5, 9}, -0.02, 0.0, 0},
        {"zero durations never advance the sum", {0, 0, 0.5}, {0, 5, 9}, 0.0, 0.0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(preview_start_index(c.durations, spans_at(c.starts), c.start_time, c.start_orig), c.want);
    }
}

TEST(PreviewSegments, PickOrder) {
    // One worker takes segments one after another, each marked done afterwards.
    auto order = [](std::size_t seek, std::size_t n, std::set<std::size_t> taken) {
        std::vector<std::size_t> out;
        // Scanning runs from seek to the end and then wraps to 0, a seek at or past n starts at 0,
        // and an empty result ends the loop.
        while (auto i = pick_segment(seek, n, [&](std::size_t k) { return taken.contains(k); })) {
            out.push_back(*i);
            taken.insert(*i);
        }
        return out;
    };
    EXPECT_EQ(order(3, 6, {}), (std::vector<std::size_t>{3, 4, 5, 0, 1, 2}));
    EXPECT_EQ(order(6, 6, {}), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(order(9, 3, {1}), (std::vector<std::size_t>{0, 2}));
    // A seek to 1 while 3 and 4 are in flight and 2 is done: 1, then 5, 0.
    EXPECT_EQ(order(1, 6, {2, 3, 4}), (std::vector<std::size_t>{1, 5, 0}));
    EXPECT_EQ(order(0, 0, {}), (std::vector<std::size_t>{}));
}

TEST(PreviewSegments, TheSoughtSegmentHasARunOfItsOwnBesideTheRegularOnes) {
    struct Case {
        const char* what;
        std::size_t seek;
        std::set<std::size_t> done, in_flight;
        bool sought_in_flight;
        std::size_t regular;
        bool room;
        // A Take carries the index and whether it is the sought run; with room, a sought run may
        // start beyond the regular limit, but only one at a time.
        Pick want;
    } const cases[] = {
        {"the start: the segment at the seek position", 3, {}, {}, false, 2, true, {PickKind::Take, 3, true}},
        {"nothing else starts while it is cut", 3, {}, {3}, true, 2, true, {PickKind::Wait}},
        {"after it, the regular runs", 3, {3}, {}, false, 2, true, {PickKind::Take, 4, false}},
        {"every regular place taken", 3, {3}, {4, 5}, false, 2, true, {PickKind::Wait}},
        {"a seek away from them starts at once", 0, {3}, {4, 5}, false, 2, true, {PickKind::Take, 0, true}},
        {"one sought run at a time", 1, {3}, {0, 4, 5}, true, 2, true, {PickKind::Wait}},
        {"without the room it waits for a place", 0, {3}, {4, 5}, false, 2, false, {PickKind::Wait}},
        {"without the room, in a free place", 0, {3}, {4}, false, 2, false, {PickKind::Take, 0, true}},
        {"a seek onto a segment under way changes nothing", 4, {3}, {4, 5}, false, 2, true, {PickKind::Wait}},
        {"a seek beyond the end runs from the start", 9, {}, {}, false, 1, true, {PickKind::Take, 0, false}},
        {"nothing left free", 0, {0, 1, 2}, {3, 4, 5}, false, 2, true, {PickKind::Finish}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto taken = [&](std::size_t k) { return c.done.contains(k) || c.in_flight.contains(k); };
        // The braced pair is the count of runs in flight and whether one of them is the sought
        // run; the segment count is fixed at 6.
        EXPECT_EQ(next_pick(c.seek, 6, taken, {c.in_flight.size(), c.sought_in_flight}, c.regular, c.room), c.want);
    }
}

TEST(PreviewSegments, KeptSpansSkipSegmentsWithoutAClip) {
    // Durations 0 and 0.001 count as no clip but 0.0011 does, so only segments 0 and 3 are kept; a
    // kept span pairs its source span (0 to 1) with its output duration 2.0.
    auto kept = preview_kept_spans({2.0, 0.0, 0.001, 0.0011}, spans_at({0, 3, 5, 7}));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].orig_start, 0.0);
    EXPECT_EQ(kept[0].orig_end, 1.0);
    EXPECT_EQ(kept[0].dur, 2.0);
    EXPECT_EQ(kept[1].orig_start, 7.0);
}
