// The render under a re-recorded voice: its plan, its outputs and its refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/recording_args.hpp"
#include "job_control/job_control.hpp"
#include "pipeline/plan/recording_plan.hpp"
#include "pipeline/render/recording_render.hpp"
#include "pipeline/work/work_folder.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::pipeline;
namespace fs = std::filesystem;

namespace {

// Both helpers mute by default. Gaps run at speed 3, which the mix test uses to show that a gap
// keeps its length.
TimelineItem sub(double s, double e, bool muted = true) {
    return {TimelineKind::Subtitle, s, e, std::nullopt, true, 1.0, muted, false, false};
}
TimelineItem gap(double s, double e, bool muted = true) {
    return {TimelineKind::Gap, s, e, std::nullopt, true, 3.0, muted, false, false};
}

struct RecordingRender : ::testing::Test {
    fs::path video = test::scratch_dir() / "src" / "talk.mp4";
    fs::path recording = test::scratch_dir() / "rec" / "voice.mp3";
    test::RecordingSink events;
    ProgressSink sink{&events, "job-rec"};
    // The three lines go to the subtitle rows in order. Their zero times are never used; the cue
    // times in the checks come from the recording.
    std::vector<SubLine> lines = {{"第一句", 0, 0}, {"第二句", 0, 0}, {"第三句", 0, 0}};

    void SetUp() override {
        test::make_test_video(video, test::VideoSpec{.seconds = 6.0, .sample_rate = 48000, .channels = 1});
        // A 4.5-second tone serves as the re-recorded voice.
        test::make_tone(recording, 4.5, 300, 32000);
    }
    Result<fs::path> render(const std::vector<TimelineItem>& rows, bool burn = true) {
        return run_recording(sink, video, rows, lines, recording, SubStyle{}, burn, false);
    }
    fs::path dir() const { return video.parent_path(); }
};

}  // namespace

TEST(RecordingPlan, TheRecordingIsSplitEvenly) {
    // 60 s in 4 equal parts: each starts at a multiple of 15 and lasts 15 s.
    EXPECT_EQ(split_recording(60.0, 4),
              (std::vector<RecordingPiece>{{0.0, 15.0}, {15.0, 15.0}, {30.0, 15.0}, {45.0, 15.0}}));
    auto seven = split_recording(60.0, 7);
    ASSERT_EQ(seven.size(), 7u);
    // The last part takes what remains after six equal parts, so the lengths add up to exactly 60
    // s.
    EXPECT_DOUBLE_EQ(seven[6].length, 60.0 - 6 * (60.0 / 7));
    EXPECT_GE(seven[6].length, 0.0);
    // Asking for zero parts yields no parts at all.
    EXPECT_TRUE(split_recording(5.0, 0).empty());
}

TEST(RecordingPlan, EachClipMakesUpForWhatTheOnesBeforeItRoundedOff) {
    const ffmpeg::FrameRate rate{25, 1};
    std::vector<PlanSegment> plan = {
        {"a", 10.0, 12.0, 2.0, false, true, false, false},
        {std::nullopt, 12.0, 12.005, 1.0, true, true, false, false},  // too short: no clip
        {"b", 12.5, 15.5, 3.0, false, true, false, false},
        {"c", 20.0, 21.0, 0.02, false, true, false, false},
    };
    // "m" stands in the MD5 position of each clip key; a 25 fps rate rounds every clip to whole
    // pictures.
    auto planned = plan_recording_clips(plan, "m", rate);
    ASSERT_EQ(planned.clips.size(), 3u);
    const auto& first = planned.clips[0];
    // The key holds the MD5, "simp", the start and two three-decimal lengths. The file name is
    // "simp_" plus the key's MD5.
    EXPECT_EQ(first.key, "m|simp|10|2.000|2.000");
    EXPECT_EQ(first.file_name, "simp_" + md5_hex(first.key) + ".mp4");
    EXPECT_EQ(first.timing, ffmpeg::piece_timing(2.0, rate));
    // The second clip is asked what is left of the first five seconds.
    EXPECT_EQ(planned.clips[1].k, 2u);
    EXPECT_DOUBLE_EQ(planned.clips[1].clip, 5.0 - first.timing.seconds);
    // A clip is never asked less than 0.04 s, and lasts at least two pictures (0.08 s at 25 fps):
    // whatever is left stays within that least clip.
    EXPECT_GE(planned.clips[2].clip, 0.04);
    // The target adds the planned durations of the kept entries: 2 + 3 + 0.02 = 5.02. The
    // too-short entry adds nothing.
    EXPECT_DOUBLE_EQ(planned.target, 5.02);
    EXPECT_NEAR(planned.actual, planned.target, 2.0 / 25 + 1e-9);
    // Clips of ordinary length keep the pictures within half a picture of the sounds.
    EXPECT_NEAR(planned.clips[0].timing.seconds + planned.clips[1].timing.seconds, 5.0, 0.5 / 25 + 1e-9);
}

TEST(RecordingPlan, ThePictureIsPaddedOnlyByWhatItLacksAndTheMuxIsAlwaysCut) {
    // tpad's stop_duration adds to the picture: only the missing part and the margin.
    EXPECT_DOUBLE_EQ(picture_pad_seconds(60.0, 59.75), 1.25);
    EXPECT_DOUBLE_EQ(picture_pad_seconds(60.0, 61.0), 1.0);
    auto args = ffmpeg::pad_picture_args("in.mp4", "out.mp4", picture_pad_seconds(60.0, 59.75));
    EXPECT_NE(std::find(args.begin(), args.end(), "tpad=stop_mode=clone:stop_duration=1.25"), args.end());
    // The fall-back mux stops with the voice as well.
    for (auto plain : {ffmpeg::mux_voice_plain_args("v.mp4", "a.mp3", "o.mp4", 60.0),
                       ffmpeg::mux_voice_plain_args("v.mp4", "a.mp3", "o.mp4", std::nullopt)}) {
        bool limited = std::find(plain.begin(), plain.end(), "-t") != plain.end() ||
                       std::find(plain.begin(), plain.end(), "-shortest") != plain.end();
        EXPECT_TRUE(limited);
    }
}

TEST_F(RecordingRender, TheOutputLastsAsLongAsTheRecording) {
    auto out = render({sub(0.5, 1.5), sub(2.0, 3.2), sub(3.5, 4.5)});
    ASSERT_TRUE(out) << app_error_text(out.error());
    // Recording renders are named with "_复录MP3" beside the source.
    EXPECT_EQ(*out, dir() / "talk_复录MP3.mp4");
    auto facts = test::probe_media(*out);
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    EXPECT_NEAR(facts.first("audio")->duration, 4.5, 0.05);
    EXPECT_NEAR(facts.first("video")->duration, facts.first("audio")->duration, 0.1);
    EXPECT_NEAR(facts.duration, 4.5, 0.1);
    // The joined voice is also saved as recorded_voice.mp3 beside the video, and it matches the
    // 4.5 s recording.
    EXPECT_NEAR(*ffmpeg::read_sound_length(dir() / "recorded_voice.mp3"), 4.5, 0.01);
    auto srt = test::read_file(dir() / "talk_复录MP3.srt");
    // Three rows share 4.5 s, so each cue runs one 1.5 s third of the recording, from 0 to 1.5 and
    // from 3.0 to 4.5.
    EXPECT_NE(srt.find("00:00:00,000 --> 00:00:01,500\n第一句"), std::string::npos) << srt;
    EXPECT_NE(srt.find("00:00:03,000 --> 00:00:04,500\n第三句"), std::string::npos) << srt;

    auto msgs = events.progress_messages();
    // The recording is cut and joined first, then the video pieces are cut and sped, joined,
    // burned, and muxed with the voice.
    const std::vector<std::string> want = {
        "正在切割录音音频...", "录音切割完成，共 3 段", "音频拼接完成: 3 段", "正在合成最终视频...",
        "处理 3 个视频片段（切割+变速）...", "字幕 1/3 [00:00:00]（切割+变速）第一句", "字幕 2/3 [00:00:02]（切割+变速）第二句",
        "字幕 3/3 [00:00:03]（切割+变速）第三句", "✅ 片段处理完成：共 3 段，0 段命中缓存（跳过切割变速）", "拼接片段...",
        "烧录字幕...", "合成最终视频（画面+音频）...", "完成 → " + out->string()};
    EXPECT_EQ(msgs, want);
    EXPECT_FALSE(fs::exists(work_dir_for(video) / ".temp_segments"));

    // The same edit again takes every clip from the cache.
    ASSERT_TRUE(render({sub(0.5, 1.5), sub(2.0, 3.2), sub(3.5, 4.5)}, false));
    msgs = events.progress_messages();
    EXPECT_EQ(msgs[want.size() + 5], "字幕 1/3 [00:00:00]（命中缓存）第一句");
    EXPECT_EQ(msgs[want.size() + 8], "✅ 片段处理完成：共 3 段，3 段命中缓存（跳过切割变速）");
}

TEST_F(RecordingRender, RowsMixTheSourceSoundAndGapsKeepTheirLength) {
    // Unmuted rows last at least their own span; a kept gap keeps its length whatever its speed.
    auto out = render({sub(0.2, 2.2, false), gap(2.2, 3.2, false), sub(3.2, 3.8), gap(3.8, 4.3)});
    ASSERT_TRUE(out) << app_error_text(out.error());
    auto audio = test::probe_media(*out).first("audio");
    ASSERT_TRUE(audio);
    // 2.25 s of recording over the 2 s row, 1 s of gap, 2.25 s muted, 0.5 s of silent gap.
    EXPECT_NEAR(audio->duration, 2.25 + 1.0 + 2.25 + 0.5, 0.06);
}

TEST_F(RecordingRender, FilesTheUserKeepsAreNeverReplaced) {
    // A recorded_voice.mp3 that already exists beside the video is left as it was.
    test::write_file(dir() / "recorded_voice.mp3", "the user's own");
    ASSERT_TRUE(render({sub(0.5, 1.5)}, false));
    EXPECT_EQ(test::read_file(dir() / "recorded_voice.mp3"), "the user's own");

    // A recording that is itself named recorded_voice.mp3 beside the video is read, never overwritten.
    fs::remove(dir() / "recorded_voice.mp3");
    // The recording itself sits where the joined voice would be written; the render must only read
    // it.
    recording = test::make_tone(dir() / "recorded_voice.mp3", 2.0, 300, 32000);
    const auto before = test::read_file(recording);
    ASSERT_TRUE(render({sub(0.5, 1.5), sub(2.0, 3.0)}, false));
    EXPECT_EQ(test::read_file(recording), before);
}

TEST_F(RecordingRender, Refusals) {
    // The remaining subtitle row is disabled, so nothing can take the recording and the render is
    // refused with an invalid error.
    auto gaps_only = render({gap(0.5, 1.5), {TimelineKind::Subtitle, 2, 3, "x", false, 1.0, false, false, false}});
    ASSERT_FALSE(gaps_only);
    EXPECT_EQ(app_error_text(gaps_only.error()), "invalid: 时间线中没有字幕句，无法对齐录音");

    // Pieces cannot be cut from a file without sound.
    recording = test::make_test_video(test::scratch_dir() / "rec" / "silent.mp4",
                                      test::VideoSpec{.seconds = 2.0, .audio = false});
    auto cut = render({sub(0.5, 1.5)});
    ASSERT_FALSE(cut);
    EXPECT_TRUE(app_error_text(cut.error()).starts_with("ffmpeg: 切录音片段失败: ")) << app_error_text(cut.error());

    recording = test::scratch_dir() / "rec" / "none.mp3";
    // A recording that does not exist fails the render, and no output file is left behind.
    EXPECT_FALSE(render({sub(0.5, 1.5)}));
    EXPECT_FALSE(fs::exists(dir() / "talk_复录MP3.mp4"));

    // The valid recording is restored so that only the pending cancel can stop this render.
    cancel_job();
    recording = test::scratch_dir() / "rec" / "voice.mp3";
    auto cancelled = render({sub(0.5, 1.5)});
    clear_job_flags();
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().is_cancelled());
}

TEST_F(RecordingRender, StartCommandRunsTheRenderAsAJob) {
    nlohmann::json timeline = nlohmann::json::array();
    // The command takes the lines from subsA and the recording from mp3Path.
    timeline.push_back({{"kind", "subtitle"}, {"start", 0.5}, {"end", 1.5}, {"muted", true}});
    nlohmann::json args = {{"videoPath", video.string()},
                           {"timeline", timeline},
                           {"subsA", {{{"text", "你好"}, {"start", 0.5}, {"end", 1.5}}}},
                           {"mp3Path", recording.string()},
                           {"burnSubs", false},
                           {"denoiseOutput", false}};
    auto answer = commands::invoke_and_wait("start_recording", args, events);
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_TRUE(events.wait_for_end());
    auto finished = events.named("phase://finished");
    // If the job failed, the message shows the number of error events.
    ASSERT_EQ(finished.size(), 1u) << events.named("phase://error").size();
    EXPECT_EQ(finished[0].payload["job_id"], answer->get<std::string>());
    EXPECT_EQ(finished[0].payload["output_path"], (dir() / "talk_复录MP3.mp4").string());
}
