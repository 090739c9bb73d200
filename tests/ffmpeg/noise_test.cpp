/*
 * Tests the noise check. silence_total sums the silence_duration values that silencedetect writes
 * to stderr, is_noisy turns silence and length into a decision, and check_noise_floor runs the
 * whole check on generated recordings and on a missing file.
 */
#include <gtest/gtest.h>

#include "ffmpeg/noise.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::ffmpeg;

TEST(Noise, SilenceTotalFromDetectorLines) {
    std::string err =
        "[silencedetect @ 0x1] silence_start: 1.2\r\n"
        "[silencedetect @ 0x1] silence_end: 1.5 | silence_duration: 0.3\r\n"
        "[silencedetect @ 0x1] silence_end: 4 | silence_duration:  1.25 \n"
        "silence_duration: 2 silence_duration: 7\n"  // one value per line at most: unreadable rest adds nothing
        "silence_duration: abc\n"
        "silence_duration: 0.5";
    // Only three values count: 0.3 + 1.25 + 0.5 = 2.05. The line holding two values adds nothing,
    // and neither does the one with "abc". Both \r\n and \n end lines, padding around a number is
    // allowed, and the last line counts without a newline.
    EXPECT_DOUBLE_EQ(silence_total(err), 2.05);
    EXPECT_EQ(silence_total(""), 0.0);
}

TEST(Noise, DecisionIsStrictOnBothBounds) {
    struct Case {
        double silence, duration;
        bool noisy;
    } const cases[] = {
        {0.0, 10.0, false}, {0.0, 10.01, true}, {0.3, 11.0, true}, {0.34, 11.0, false}, {0.33, 11.0, false},
        {0.0, 0.0, false},
    };
    // The cases require a length strictly above 10 s and silence under a bound that lies above 0.3
    // and at or below 0.33. So 10 s is quiet, 10.01 s is noisy, 0.3 s of silence in 11 s is noisy,
    // and 0.33 s is not.
    for (const auto& c : cases) EXPECT_EQ(is_noisy(c.silence, c.duration), c.noisy) << c.silence << "/" << c.duration;
}

TEST(Noise, RealRecordingsAreClassified) {
    auto dir = zn::test::scratch_dir();
    auto noisy = zn::test::make_noise_video(dir / "noisy.mp4", 11.0);
    auto paused = zn::test::make_noise_video(dir / "paused.mp4", 11.0, /*pauses=*/true);
    auto silent_track = zn::test::make_test_video(dir / "mute.mp4", zn::test::VideoSpec{.seconds = 11, .audio = false});
    auto short_clip = zn::test::make_noise_video(dir / "short.mp4", 4.0);
    EXPECT_EQ(check_noise_floor(noisy), true);
    EXPECT_EQ(check_noise_floor(paused), false);
    // No sound at all: ffmpeg fails, no silence is found, and 11 s is long enough.
    EXPECT_EQ(check_noise_floor(silent_track), true);
    EXPECT_EQ(check_noise_floor(short_clip), false);
    auto missing = check_noise_floor(dir / "missing.mp4");
    ASSERT_FALSE(missing);
    // A missing file fails in the ffprobe step before any classification, and its error text
    // begins with the exit-code message.
    EXPECT_TRUE(missing.error().text().starts_with("ffprobe 退出码")) << missing.error().text();
}
