/*
 * Checks the subtitle time texts and the SRT writer. ass_time and srt_time turn seconds into
 * H:MM:SS.cc and HH:MM:SS,mmm by truncating, and ass_time_centiseconds writes whole centiseconds.
 * write_srt numbers its blocks from 1, replaces any existing file and reports an unwritable path
 * as an Io error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "subtitle/srt.hpp"
#include "subtitle/time_text.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::subtitle;

// 2.3 gives .29 and ,299 because the double nearest 2.3 lies just below it, and it is truncated,
// not rounded, to the unit shown.
TEST(SubtitleTime, AssAndSrtTexts) {
    struct Case {
        double x;
        const char* ass;
        const char* srt;
    } const cases[] = {
        {0, "0:00:00.00", "00:00:00,000"},
        {2.3, "0:00:02.29", "00:00:02,299"},
        {3725.678, "1:02:05.67", "01:02:05,677"},  // 0.67799999... truncated
        {59.999, "0:00:59.99", "00:00:59,999"},
        {360000.5, "100:00:00.50", "100:00:00,500"},
        // Negative and NaN count as 0.
        {-1.5, "0:00:00.00", "00:00:00,000"},
        {std::nan(""), "0:00:00.00", "00:00:00,000"},
        {-std::numeric_limits<double>::infinity(), "0:00:00.00", "00:00:00,000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ass_time(c.x), c.ass) << c.x;
        EXPECT_EQ(srt_time(c.x), c.srt) << c.x;
    }
    // Whole centiseconds are written exactly, where 2.3 s as a double gives .29.
    EXPECT_EQ(ass_time_centiseconds(230), "0:00:02.30");
    // 372567 centiseconds is 3725.67 s, that is 1 h, 2 min and 5.67 s.
    EXPECT_EQ(ass_time_centiseconds(372567), "1:02:05.67");
    EXPECT_EQ(ass_time_centiseconds(-5), "0:00:00.00");
    // Beyond the 64-bit range: clamped, never negative.
    auto huge = ass_time(1e300);
    EXPECT_TRUE(huge.starts_with("2562047788015215:")) << huge;
    EXPECT_TRUE(huge.ends_with(".99")) << huge;
}

TEST(Srt, WritesNumberedBlocksAndReplacesTheFile) {
    auto path = zn::test::scratch_dir() / "out.srt";
    // The old text is longer than what write_srt puts there, so a leftover tail would show if the
    // file were not replaced whole.
    zn::test::write_file(path, "old content that is longer than the new one ............................");
    ASSERT_TRUE(write_srt({{"第一句", 0, 2.3}, {"two\nlines", 3725.678, 3726}}, path));
    EXPECT_EQ(zn::test::read_file(path),
              "1\n00:00:00,000 --> 00:00:02,299\n第一句\n\n"
              "2\n01:02:05,677 --> 01:02:06,000\ntwo\nlines\n");
    // An empty list gives an empty file, not the previous content.
    ASSERT_TRUE(write_srt({}, path));
    EXPECT_EQ(zn::test::read_file(path), "");
}

TEST(Srt, UnwritablePathIsAnIoError) {
    auto r = write_srt({{"a", 0, 1}}, zn::test::scratch_dir() / "missing" / "out.srt");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), AppError::Kind::Io);
}
