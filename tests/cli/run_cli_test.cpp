/*
 * Tests the command-line run path: the one-line settings summary, the output denoise decision,
 * moving the finished video into an output folder, and the failures run_cli reports before any
 * work starts.
 */
#include <gtest/gtest.h>

#include "cli/run_cli.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::cli;
namespace fs = std::filesystem;

TEST(RunCli, SettingsLine) {
    AppConfig cfg;
    cfg.gap_threshold = 3.0;
    // With default settings an empty voice shows as (无), and a gap threshold of 3.0 prints without
    // decimals.
    EXPECT_EQ(cli_settings_line(cfg, "", true),
              "  模式=AI声 来源=Edge-TTS 音色=(无) whisper=large-v3 间隙阈值=3s 烧字幕=true");
    cfg.voices.mode = VoiceMode::Original;
    cfg.voices.source = VoiceSource::Aliyun;
    cfg.whisper.model_size = ModelSize::Small;
    cfg.gap_threshold = 1.5;
    // The given voice id is shown as is, and 1.5 keeps its one decimal.
    EXPECT_EQ(cli_settings_line(cfg, "longxiaochun", false),
              "  模式=原声 来源=阿里云百炼 音色=longxiaochun whisper=small 间隙阈值=1.5s 烧字幕=false");
    cfg.gap_threshold = 1e20;  // never in exponent form
    EXPECT_NE(cli_settings_line(cfg, "", false).find("间隙阈值=100000000000000000000s"), std::string::npos);
}

TEST(RunCli, OutputDenoiseFromConfigurationWithoutACheck) {
    AppConfig cfg;
    cfg.denoise.output_mode = "on";
    // on and off are decided from the configuration alone, so the missing file does not matter;
    // only on carries a reason text.
    EXPECT_EQ(decide_output_denoise(cfg, "/no/such.mp4"), std::make_pair(true, std::string("配置=总是")));
    cfg.denoise.output_mode = "off";
    EXPECT_EQ(decide_output_denoise(cfg, "/no/such.mp4"), std::make_pair(false, std::string()));
    cfg.denoise.output_mode = "auto";  // the check fails on a missing file: off, silently
    EXPECT_FALSE(decide_output_denoise(cfg, "/no/such.mp4").first);
}

TEST(RunCli, MoveIntoOutputFolder) {
    auto src = test::scratch_dir() / "v";
    test::write_file(src / "talk_原声.mp4", "video");
    test::write_file(src / "talk_原声.srt", "srt");
    // A folder that does not exist yet is created and the video moved; the SRT stays.
    auto moved = move_into_output(src / "talk_原声.mp4", test::scratch_dir() / "out" / "deep");
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, test::scratch_dir() / "out" / "deep" / "talk_原声.mp4");
    EXPECT_EQ(test::read_file(*moved), "video");
    EXPECT_FALSE(fs::exists(src / "talk_原声.mp4"));
    EXPECT_TRUE(fs::exists(src / "talk_原声.srt"));
    // The source's own folder: nothing moves.
    auto same = move_into_output(*moved, test::scratch_dir() / "out" / "deep");
    ASSERT_TRUE(same);
    // Moving within the same folder returns the same path and leaves the file where it was.
    EXPECT_EQ(*same, *moved);
    EXPECT_TRUE(fs::exists(*moved));
}

TEST(RunCli, EarlyFailures) {
    // Checks run in order: a missing --video first, then whether the file exists, with an empty
    // path failing the same way, and only then option parsing, as the gap case with a real file
    // shows.
    EXPECT_EQ(app_error_text(run_cli({}).error()), "invalid: 缺少 --video");
    EXPECT_EQ(app_error_text(run_cli({{"video", "/no/such.mp4"}}).error()), "not found: 视频不存在: /no/such.mp4");
    EXPECT_EQ(app_error_text(run_cli({{"video", ""}}).error()), "not found: 视频不存在: ");
    auto video = test::scratch_dir() / "a.mp4";
    test::write_file(video, "x");
    EXPECT_EQ(app_error_text(run_cli({{"video", video.string()}, {"gap", "x"}}).error()), "invalid: --gap 非数字");
}
