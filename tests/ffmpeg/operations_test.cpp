/*
 * Runs the ffmpeg operations. A too-short cut must be refused with an Invalid error before any
 * tool starts. The picture operations are checked on a generated 3 s video for codecs and lengths.
 * The sound operations must write the 32 kHz mono mp3 intermediate form at the expected length.
 * Each result is probed from the written file rather than taken from the returned success.
 */
#include <gtest/gtest.h>

#include "ffmpeg/operations.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::ffmpeg;
namespace fs = std::filesystem;
using zn::test::probe_media;

namespace {

fs::path dir() { return zn::test::scratch_dir(); }

// Checks an MP3 of the intermediate form: 32 kHz mono, about `seconds` long.
void expect_mp3(const fs::path& p, double seconds) {
    auto f = probe_media(p);
    ASSERT_EQ(f.streams.size(), 1u) << p;
    EXPECT_EQ(f.streams[0].codec, "mp3");
    EXPECT_EQ(f.streams[0].sample_rate, 32000);
    EXPECT_EQ(f.streams[0].channels, 1);
    EXPECT_NEAR(f.duration, seconds, 0.1) << p;
}

}  // namespace

TEST(Operations, TooShortCutIsRefusedBeforeAnyToolRuns) {
    auto marker = dir() / "ran";
    // The fake ffmpeg only touches a marker file. An absent marker therefore shows no process was
    // started, and a present one after the 0.01 s cut shows the valid call reached the tool.
    auto fake = zn::test::write_fake_tool(dir() / "fake", "ffmpeg", "touch '" + marker.string() + "'");
    zn::test::configure_ffmpeg_path(fake.string());
    auto r = cut_video_no_audio("/in.mp4", dir() / "o.mp4", 1, 0.005);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), AppError::Kind::Invalid);
    // The length in the message uses the three-decimal form, so 0.005 stays "0.005" and -2 becomes
    // "-2.000".
    EXPECT_EQ(r.error().text(), "片段时长过短: 0.005s");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(cut_video_no_audio("/in.mp4", dir() / "o.mp4", 1, -2).error().text(), "片段时长过短: -2.000s");
    // 0.01 s is accepted, so the minimum length lies above 0.005 and at or below 0.01.
    EXPECT_TRUE(cut_video_no_audio("/in.mp4", dir() / "o.mp4", 1, 0.01));
    EXPECT_TRUE(fs::exists(marker));
}

TEST(Operations, PictureOperationsOnARealVideo) {
    auto src = zn::test::make_test_video(dir() / "src.mp4", 3.0);

    ASSERT_TRUE(cut_video_no_audio(src, dir() / "picture.mp4", 0.5, 1.5));
    auto pic = probe_media(dir() / "picture.mp4");
    EXPECT_EQ(pic.count("audio"), 0u);
    EXPECT_EQ(pic.first("video")->codec, "h264");
    EXPECT_NEAR(pic.duration, 1.5, 0.1);

    ASSERT_TRUE(speed_video_with_silence(src, dir() / "fast.mp4", 2));
    auto fast = probe_media(dir() / "fast.mp4");
    EXPECT_NEAR(fast.first("video")->duration, 1.5, 0.15);  // half of 3 s, give or take a frame
    EXPECT_EQ(fast.first("audio")->codec, "aac");
    // The sound here is generated stereo 44.1 kHz silence rather than the source's sound, so these
    // values come from the operation, not from the source.
    EXPECT_EQ(fast.first("audio")->sample_rate, 44100);
    EXPECT_EQ(fast.first("audio")->channels, 2);

    ASSERT_TRUE(cut_clip(src, dir() / "clip.mp4", 1, 1, /*denoise=*/true));
    auto clip = probe_media(dir() / "clip.mp4");
    EXPECT_EQ(clip.first("video")->codec, "h264");
    EXPECT_EQ(clip.first("audio")->codec, "aac");
    EXPECT_NEAR(clip.duration, 1.0, 0.1);

    // fade_audio is given the clip's own 1 s length, and it must keep both streams and the
    // duration while fading the sound.
    ASSERT_TRUE(fade_audio(dir() / "clip.mp4", dir() / "faded.mp4", 1.0, 0.08));
    auto faded = probe_media(dir() / "faded.mp4");
    EXPECT_EQ(faded.count("video"), 1u);
    EXPECT_EQ(faded.count("audio"), 1u);
    EXPECT_NEAR(faded.duration, 1.0, 0.1);
}

TEST(Operations, SoundOperationsWriteTheIntermediateMp3) {
    ASSERT_TRUE(silence_mp3(1.5, dir() / "silence.mp3"));
    expect_mp3(dir() / "silence.mp3", 1.5);

    auto tone = zn::test::make_tone(dir() / "tone.wav", 1.0, 440, 44100, 2);
    ASSERT_TRUE(normalize_to_mp3(tone, dir() / "norm.mp3"));
    expect_mp3(dir() / "norm.mp3", 1.0);
    ASSERT_TRUE(denoise_to_mp3(tone, dir() / "clean.mp3"));
    expect_mp3(dir() / "clean.mp3", 1.0);

    // Voice 1 s over a 2-second window of a 4-second background: as long as the longer one.
    auto background = zn::test::make_test_video(dir() / "bg.mp4", 4.0);
    for (bool denoise : {false, true}) {
        auto out = dir() / (denoise ? "mix_dn.mp3" : "mix.mp3");
        ASSERT_TRUE(mix_audio_window(dir() / "norm.mp3", background, out, 1.0, 2.0, denoise));
        // 2.0 is the expected length because the mix lasts as long as its longer input: the 2 s
        // window outlasts the 1 s voice.
        expect_mp3(out, 2.0);
    }

    // A missing input is reported as an Ffmpeg failure whose text names the file.
    auto missing = normalize_to_mp3(dir() / "nope.wav", dir() / "x.mp3");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), zn::AppError::Kind::Ffmpeg);
    EXPECT_NE(missing.error().text().find("nope.wav"), std::string::npos) << missing.error().text();
}
