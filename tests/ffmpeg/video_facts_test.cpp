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
        test::make_test_video(dir / "small.mkv", test::VideoSpec{.seconds = 0.6, .width = 160, .height = 96, .fps = 25}),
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
    }
    // Stored 240 x 320 with a quarter turn: shown as the plain picture.
    auto turned = ffmpeg::read_video_info(files[1]);
    EXPECT_EQ(turned->width, 320u);
    EXPECT_EQ(turned->height, 240u);
    test::write_file(dir / "half.mp4", "half");
    EXPECT_FALSE(ffmpeg::read_video_info(dir / "half.mp4"));
}
