// The shared media fixtures are what other modules' tests take them to be.
#include <gtest/gtest.h>

#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn::test;

TEST(Fixtures, VideoToneAndSpeech) {
    auto dir = scratch_dir();
    auto v = probe_media(make_test_video(dir / "v.mp4", VideoSpec{.seconds = 1.5, .sample_rate = 16000, .channels = 1}));
    EXPECT_NEAR(v.duration, 1.5, 0.1);
    EXPECT_EQ(v.first("video")->codec, "h264");
    EXPECT_EQ(v.first("video")->width, 320);
    EXPECT_EQ(v.first("video")->height, 240);
    EXPECT_EQ(v.first("audio")->codec, "aac");
    EXPECT_EQ(v.first("audio")->sample_rate, 16000);
    EXPECT_EQ(v.first("audio")->channels, 1);

    auto wav = probe_media(make_speech_wav(dir / "s.wav", {"Hello there.", "This is a test."}, 800));
    EXPECT_EQ(wav.streams.at(0).codec, "pcm_s16le");
    EXPECT_EQ(wav.streams.at(0).channels, 1);
    EXPECT_GT(wav.duration, 2.0);  // two sentences and the pause
    auto sv = probe_media(make_speech_video(dir / "s.mp4", {"One sentence.", "Another one."}));
    EXPECT_EQ(sv.count("video"), 1u);
    EXPECT_EQ(sv.count("audio"), 1u);
    EXPECT_GT(sv.duration, 1.5);

    auto tone = make_tone(dir / "t.wav", 0.5, 0, 8000);
    EXPECT_EQ(probe_media(tone).streams.at(0).sample_rate, 8000);

    auto a = grey_frame(dir / "v.mp4", 0.2);
    EXPECT_EQ(a.size(), 320u * 240u);
    EXPECT_EQ(pixels_differing(a, a), 0u);
    EXPECT_THROW(probe_media(dir / "missing.mp4"), std::runtime_error);
}
