// The in-process video facts answer what ffprobe answers.
#include <gtest/gtest.h>

#include "ffmpeg/video_facts.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
namespace fs = std::filesystem;

TEST(VideoFacts, SameAsTheProbe) {
    const fs::path dir = test::scratch_dir();
    const fs::path plain = test::make_test_video(dir / "plain.mp4", test::VideoSpec{.seconds = 1.0, .width = 320, .height = 240, .fps = 30});
    const fs::path files[] = {
        plain,
        test::make_turned_copy(plain, dir / "turned90.mp4", 90),
        test::make_turned_copy(plain, dir / "turned180.mp4", 180),
        test::make_turned_copy(plain, dir / "turned270.mp4", 270),
        test::make_test_video(dir / "small.mkv", test::VideoSpec{.seconds = 0.6, .width = 160, .height = 96, .fps = 25}),
        test::make_test_video(dir / "stream.ts", test::VideoSpec{.seconds = 0.9, .width = 176, .height = 144, .fps = 24}),
        test::make_tone(dir / "tone.m4a", 0.5),
    };
    for (const auto& file : files) {
        auto probed = ffmpeg::probe_video(file);
        auto read = ffmpeg::read_video_info(file);
        ASSERT_TRUE(probed && read) << file;
        EXPECT_EQ(read->path, probed->path);
        EXPECT_EQ(read->width, probed->width) << file;
        EXPECT_EQ(read->height, probed->height) << file;
        EXPECT_DOUBLE_EQ(read->fps, probed->fps) << file;
        EXPECT_NEAR(read->duration, probed->duration, 1e-6) << file;
        // What phase 1 and the renders ask answers exactly as the probes did.
        EXPECT_EQ(ffmpeg::video_facts(file), probed) << file;
        EXPECT_EQ(ffmpeg::media_duration(file), ffmpeg::probe_duration(file)) << file;
    }
    // Stored 240 x 320 with a quarter turn: shown as the plain picture.
    auto turned = ffmpeg::read_video_info(files[1]);
    EXPECT_EQ(turned->width, 320u);
    EXPECT_EQ(turned->height, 240u);
    test::write_file(dir / "half.mp4", "half");
    EXPECT_FALSE(ffmpeg::read_video_info(dir / "half.mp4"));
}

// A file the libraries here cannot read is still asked of ffprobe (a configured
// ffmpeg may know formats they do not), and fails as the probe fails.
TEST(VideoFacts, WhatCannotBeReadHereIsAskedOfTheProbe) {
    const fs::path dir = test::scratch_dir();
    const fs::path odd = dir / "odd.vid";
    test::write_file(odd, "no container this build knows");
    const auto unreadable = ffmpeg::media_duration(odd);
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().text().starts_with("ffprobe 退出码")) << unreadable.error().text();
    test::write_fake_tool(dir / "tools", "ffmpeg", "exit 0");
    test::write_fake_tool(dir / "tools", "ffprobe",
                          R"(echo '{"format":{"duration":"4.5"},"streams":[{"codec_type":"video","width":64,"height":48,"r_frame_rate":"25/1"}]}')");
    test::configure_ffmpeg_path((dir / "tools" / "ffmpeg").string());
    const auto facts = ffmpeg::source_video_facts(odd);
    ASSERT_TRUE(facts) << facts.error().text();
    EXPECT_EQ(*facts, (ffmpeg::VideoInfo{odd.string(), 4.5, 64, 48, 25.0}));
    EXPECT_EQ(ffmpeg::media_duration(odd), Result<double>(4.5));
}
