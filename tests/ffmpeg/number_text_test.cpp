/*
 * Pins the text forms numbers take in ffmpeg arguments, and the float parser used on tool output.
 * In the cases, seconds_text keeps a ".0" on whole numbers, plain_decimal drops it, and fixed3
 * rounds to three places. None of them uses exponent notation, and all three print NaN, inf and
 * -inf the same way.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ffmpeg/number_text.hpp"

using namespace zn::ffmpeg;

TEST(NumberText, SecondsPlainAndThreeDecimals) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        const char* seconds;
        const char* plain;
        const char* three;
    } const cases[] = {
        {3, "3.0", "3", "3.000"},
        {0, "0.0", "0", "0.000"},
        {2.5, "2.5", "2.5", "2.500"},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.300"},
        {1e-7, "0.0000001", "0.0000001", "0.000"},
        {1.25, "1.25", "1.25", "1.250"},
        {1e20, "100000000000000000000.0", "100000000000000000000", "100000000000000000000.000"},
        {-2, "-2.0", "-2", "-2.000"},
        {0.005, "0.005", "0.005", "0.005"},
        {1.5, "1.5", "1.5", "1.500"},
        {std::nan(""), "NaN", "NaN", "NaN"},
        {inf, "inf", "inf", "inf"},
        {-inf, "-inf", "-inf", "-inf"},
    };
    // The 0.1 + 0.2 case expects the shortest text that reads back as the same double, not a
    // rounded one. 1e-7 and 1e20 are written out in full digits.
    for (const auto& c : cases) {
        EXPECT_EQ(seconds_text(c.x), c.seconds) << c.x;
        EXPECT_EQ(plain_decimal(c.x), c.plain) << c.x;
        EXPECT_EQ(fixed3(c.x), c.three) << c.x;
    }
}

TEST(NumberText, ParsesFloatTexts) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } const cases[] = {
        {"12.5", 12.5}, {"+1.5", 1.5}, {"-2", -2.0}, {"1e3", 1000.0}, {".5", 0.5}, {"5.", 5.0},
        {"inf", std::numeric_limits<double>::infinity()}, {"1e400", std::numeric_limits<double>::infinity()},
        {"", std::nullopt}, {"+", std::nullopt}, {"+-1", std::nullopt}, {"1.5x", std::nullopt},
        {" 1", std::nullopt}, {"0x10", std::nullopt}, {"abc", std::nullopt}, {"nan(1)", std::nullopt},
    };
    // parse_f64 must take the whole text as a decimal float: a sign, a leading or trailing point,
    // an exponent and inf are accepted, and 1e400 overflows to infinity. Empty text, a lone or
    // doubled sign, trailing characters, a leading space, hex and nan with a payload give nullopt.
    for (const auto& c : cases) EXPECT_EQ(parse_f64(c.text), c.value) << c.text;
    // NaN is checked on its own because NaN never compares equal, so EXPECT_EQ against an optional
    // NaN would always fail.
    auto nan = parse_f64("NaN");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}
