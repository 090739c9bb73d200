#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/utf8.hpp"

using namespace zn::text;

TEST(Utf8, ScalarCountingAndRepair) {
    EXPECT_EQ(utf8_scalar_count("abc"), 3u);
    EXPECT_EQ(utf8_scalar_count("中文字幕"), 4u);
    EXPECT_EQ(utf8_scalar_count("😀a"), 2u);
    EXPECT_EQ(utf8_scalar_count("a\xff" "b"), 3u);
    EXPECT_EQ(to_valid_utf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(to_valid_utf8("\xed\xa0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate is not a scalar
    EXPECT_EQ(path_to_text(std::filesystem::path("/tmp/\xff.mp4")), "/tmp/\xEF\xBF\xBD.mp4");
    EXPECT_EQ(utf8_encode(utf8_decode("x中😀")), "x中😀");
    EXPECT_TRUE(is_valid_utf8("x中😀"));
    for (const char* bad : {"a\xff", "\xe4\xb8", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80"})
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"  /usr/bin/ffmpeg \t\n", "/usr/bin/ffmpeg"},
        {"\u3000全角\u3000", "全角"},
        {"\u00a0x y\u2003", "x y"},
        {"   ", ""},
        {"", ""},
        {"a", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_ws(c.in), c.out) << c.in;
}

TEST(Numbers, RoundHalfEvenAndSaturation) {
    EXPECT_EQ(round_half_even(57.5), 58.0);
    EXPECT_EQ(round_half_even(58.5), 58.0);
    EXPECT_EQ(round_half_even(0.5), 0.0);
    EXPECT_EQ(round_half_even(99.6), 100.0);
    EXPECT_EQ(saturating_u64(-3.0), 0u);
    EXPECT_EQ(saturating_u64(std::nan("")), 0u);
    EXPECT_EQ(saturating_u64(1e30), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturating_u64(3725.9), 3725u);
    EXPECT_EQ(saturating_i64(-1e30), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(saturating_i64(-2.7), -2);
}
