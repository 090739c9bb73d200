/*
 * Checks the render plan's rules at their edges: clamping a gap's speed, fitting subtitle
 * characters to a width, choosing how many renders run at once, and laying subtitle entries end to
 * end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pipeline/plan/render_plan.hpp"

using namespace zn;
using namespace zn::pipeline;

// Non-finite or non-positive speeds become 1; all other speeds are held between 0.1 and 99.
TEST(RenderRules, GapSpeedClamp) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double in, out; } cases[] = {
        {2, 2}, {0, 1}, {-1, 1}, {std::nan(""), 1}, {inf, 1}, {500, 99}, {0.01, 0.1},
        {std::numeric_limits<double>::denorm_min(), 0.1},
    };
    for (auto c : cases) EXPECT_EQ(clamp_gap_speed(c.in), c.out) << c.in;
}

TEST(RenderRules, MaxCharsAndConcurrency) {
    EXPECT_EQ(subtitle_max_chars(1920, 48), 32u);
    EXPECT_EQ(subtitle_max_chars(1920, 200), 8u);
    EXPECT_EQ(subtitle_max_chars(0, 48), 8u);
    EXPECT_EQ(subtitle_max_chars(1920, 0), 1536u);  // font size counted as at least 1
    // Half the given count, kept between 2 and 4: 7 gives 3 and 16 gives 4; with no count, 2.
    struct Case { std::optional<unsigned> n; std::size_t out; } cases[] = {
        {3, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {16, 4}, {std::nullopt, 2},
    };
    for (auto c : cases) EXPECT_EQ(render_concurrency(c.n), c.out);
}

TEST(RenderRules, OutputSubtitleLinesLayEntriesEndToEnd) {
    // The third entry yields no line, yet its 1.5 s still pass: 2 + 3 + 1.5 puts the second line
    // at 6.5.
    std::vector<PlanSegment> entries = {
        {std::nullopt, 0, 4, 2.0, true},
        {"第一句。", 4, 7, 3.0, false},
        {"隐藏。", 7, 8.5, 1.5, false, false, false, true},
        {"第二句。", 10.0, 12.5, 0.0, false},
        {"测不出。", 20.0, 21.0, std::nan(""), false},
    };
    auto lines = output_subtitle_lines(entries);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (SubLine{"第一句。", 2.0, 5.0}));
    EXPECT_EQ(lines[1], (SubLine{"第二句。", 6.5, 9.0}));  // dur 0: its own span of 2.5 s
    EXPECT_EQ(lines[2], (SubLine{"测不出。", 9.0, 10.0}));  // NaN dur: its span
}
