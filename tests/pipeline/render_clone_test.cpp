// The synthesized-voice render end to end, against a stand-in speech service.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "job_control/job_control.hpp"
#include "pipeline/clone_fixture.hpp"
#include "pipeline/render/clone_render.hpp"
#include "pipeline/work/work_folder.hpp"
#include "config_store/processed_registry.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"
#include "support/srt_cues.hpp"

using namespace zn;
using namespace zn::pipeline;
namespace fs = std::filesystem;

namespace {

TimelineItem sub(double s, double e, bool muted = true, bool hidden = false) {
    return {TimelineKind::Subtitle, s, e, std::nullopt, true, 1.0, muted, false, hidden};
}
TimelineItem gap(double s, double e, double speed) {
    return {TimelineKind::Gap, s, e, std::nullopt, true, speed, true, false, false};
}

// "长" is spoken in 1.6 s, anything else in 0.6 s.
std::string speech_for(const std::string& text) {
    static const std::string long_mp3 = test::read_file(test::make_tone(test::scratch_dir() / "f" / "l.mp3", 1.6, 440, 24000));
    static const std::string short_mp3 = test::read_file(test::make_tone(test::scratch_dir() / "f" / "s.mp3", 0.6, 440, 24000));
    return text.find("长") != std::string::npos ? long_mp3 : short_mp3;
}

struct CloneRender : ::testing::Test {
    fs::path video = test::scratch_dir() / "src" / "talk.mp4";
    test::FakeVoice voice{speech_for};
    test::RecordingSink events;
    ProgressSink sink{&events, "job-clone"};

    // A muted sentence, a gap at double speed, a long sentence with the source's
    // sound under it, the first sentence again, and a hidden one.
    std::vector<TimelineItem> rows = {sub(0.5, 1.5), gap(1.5, 2.5, 2.0), sub(2.5, 3.5, false), sub(3.5, 4.5),
                                      sub(4.5, 5.5, true, true)};
    std::vector<SubLine> lines = {{"第一句", 0, 0}, {"很长的第二句", 0, 0}, {"第一句", 0, 0}, {"藏起来", 0, 0}};

    void SetUp() override {
        test::make_test_video(video, test::VideoSpec{.seconds = 6.0, .sample_rate = 48000, .channels = 1});
    }
    Result<fs::path> render(const std::vector<TimelineItem>& r, const std::vector<SubLine>& l) {
        return run_phase2_clone(sink, video, r, l, VoiceSource::CustomApi, "voice-1", voice.config(), true, false);
    }
    Result<fs::path> render() { return render(rows, lines); }
    fs::path dir() const { return video.parent_path(); }
};

}  // namespace

TEST_F(CloneRender, WritesTheVideoItsSubtitlesTheSpokenTrackTheTimingAndTheRecord) {
    auto out = render();
    ASSERT_TRUE(out) << app_error_text(out.error());
    EXPECT_EQ(*out, dir() / "talk_AI声.mp4");

    // Lengths: 0.6 (muted: its speech), 0.5 (the gap at double speed), 1.6 (the
    // speech outlasts the span the source's sound is mixed from), 0.6, 0.6.
    auto times = nlohmann::json::parse(test::read_file(work_dir_for(video) / "字幕" / "new_times_clone.json"));
    ASSERT_EQ(times.size(), 5u);
    const double want[] = {0.6, 0.5, 1.6, 0.6, 0.6};
    double total = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        double len = times[i]["new_end"].get<double>() - times[i]["new_start"].get<double>();
        EXPECT_NEAR(len, want[i], 0.045) << i;
        EXPECT_DOUBLE_EQ(times[i]["new_start"].get<double>(), total) << i;
        EXPECT_DOUBLE_EQ(times[i]["orig_start"].get<double>(), rows[i].start) << i;
        total += len;
    }
    auto facts = test::probe_media(*out);
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    EXPECT_EQ(facts.first("audio")->codec, "aac");
    EXPECT_NEAR(facts.first("video")->duration, total, 0.041);  // the last picture may run on by less than a frame
    EXPECT_NEAR(facts.first("audio")->duration, total, 0.03);

    // The SRT follows the clips' measured lengths; the hidden sentence has no cue but takes its time.
    auto srt = test::srt_cues(test::read_file(dir() / "talk_AI声.srt"));
    ASSERT_EQ(srt.size(), 3u);
    for (auto [k, i] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 2}, {2, 3}}) {
        EXPECT_NEAR(srt[k].first, times[i]["new_start"].get<double>(), 0.0011) << k;
        EXPECT_NEAR(srt[k].second, times[i]["new_end"].get<double>(), 0.0011) << k;
    }

    // The spoken sentences: every clip but the gap's has speech (the hidden sentence is still spoken).
    auto track = test::probe_media(dir() / "talk.mp3");
    EXPECT_NEAR(track.duration, 0.6 + 1.6 + 0.6 + 0.6, 0.1);
    EXPECT_EQ(voice.asked("第一句。"), 1u);
    EXPECT_EQ(voice.requests(), 3u);

    auto registry = load_processed();
    ASSERT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry[0].video_path, video.string());
    EXPECT_EQ(registry[0].result_name, "talk_AI声.mp4");
    EXPECT_EQ(registry[0].video_md5, file_md5(video).value());
    EXPECT_EQ(registry[0].result_md5, file_md5(*out).value());

    auto msgs = events.progress_messages();
    ASSERT_EQ(msgs.size(), 2u + 5u + 4u);
    EXPECT_EQ(msgs[0], "使用声音 voice_id=voice-1 (CustomApi)");
    EXPECT_EQ(msgs[1], "流水线处理 5 段（合成 ∥ 变速焊接，并行）...");
    for (std::size_t i = 2; i < 7; ++i) EXPECT_NE(msgs[i].find(fmt::format(" {}/5 [00:00:0", i - 1)), std::string::npos) << msgs[i];
    EXPECT_EQ(msgs[7], "✅ 片段处理完成：共 5 段，0 段命中焊接缓存(跳过合成+焊接)、1 句命中配音缓存");
    EXPECT_EQ(msgs[8], "拼接片段...");
    EXPECT_EQ(msgs[9], "封装最终视频（画面+音频）...");
    EXPECT_EQ(msgs[10], "完成 → " + out->string());
    EXPECT_FALSE(fs::exists(work_dir_for(video) / ".temp_segments"));

    // Again: every clip from the cache, nothing asked of the service.
    ASSERT_TRUE(render());
    msgs = events.progress_messages();
    EXPECT_EQ(msgs[11 + 2], "字幕 1/5 [00:00:00]（命中缓存）第一句。");
    EXPECT_EQ(msgs[11 + 7], "✅ 片段处理完成：共 5 段，5 段命中焊接缓存(跳过合成+焊接)、0 句命中配音缓存");
    EXPECT_EQ(voice.requests(), 3u);
    EXPECT_EQ(load_processed().size(), 1u);
}

TEST_F(CloneRender, AUsersOwnSpokenTrackIsNeverReplaced) {
    test::write_file(dir() / "talk.mp3", "my own recording");
    ASSERT_TRUE(render());
    EXPECT_EQ(test::read_file(dir() / "talk.mp3"), "my own recording");

    // Once the program wrote it, it rewrites it; once the user changed it, it stays.
    fs::remove(dir() / "talk.mp3");
    ASSERT_TRUE(render());
    auto ours = test::read_file(dir() / "talk.mp3");
    EXPECT_GT(ours.size(), 1000u);
    lines[0].text = "第一句改";
    ASSERT_TRUE(render());
    EXPECT_NE(test::read_file(dir() / "talk.mp3"), ours);
    test::write_file(dir() / "talk.mp3", "edited by the user");
    ASSERT_TRUE(render());
    EXPECT_EQ(test::read_file(dir() / "talk.mp3"), "edited by the user");
}

// With every clip cached the spoken track is not encoded again while it is the
// file written from the same speech; it is when either changed.
TEST_F(CloneRender, TheSpokenTrackIsMadeAgainOnlyWhenItsSpeechOrItsFileChanged) {
    const fs::path track = dir() / "talk.mp3";
    // The first render makes the track of the speech as synthesized, later ones
    // of the denoised speech: the track of the second render is the settled one.
    ASSERT_TRUE(render());
    ASSERT_TRUE(render());
    const std::string first = test::read_file(track);
    const auto written = fs::last_write_time(track);
    ASSERT_TRUE(render());
    EXPECT_EQ(fs::last_write_time(track), written);

    fs::remove(track);
    ASSERT_TRUE(render());
    EXPECT_EQ(test::read_file(track), first);  // made again, the same file

    // A sentence spoken again replaces its speech file under the same name.
    const auto again = fs::last_write_time(track);
    for (const auto& e : fs::directory_iterator(work_dir_for(video) / TTS_DIR))
        fs::last_write_time(e.path(), e.last_write_time() + std::chrono::seconds(1));
    ASSERT_TRUE(render());
    EXPECT_NE(fs::last_write_time(track), again);
    EXPECT_EQ(test::read_file(track), first);
}

TEST_F(CloneRender, TheFirstFailureInPlanOrderWinsAfterEveryPieceRan) {
    lines[1].text = "失败了";
    auto out = render();
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), AppError::Kind::Tts);
    EXPECT_FALSE(fs::exists(dir() / "talk_AI声.mp4"));
    // The pieces after the failed one were still built and cached.
    std::size_t clips = std::distance(fs::directory_iterator(work_dir_for(video) / "片段"), {});
    EXPECT_EQ(clips, 4u);
    EXPECT_EQ(voice.asked("藏起来。"), 1u);
}

TEST_F(CloneRender, RefusalsAndCancel) {
    auto none = render({sub(0.5, 1.5)}, {{" ", 0, 0}});
    ASSERT_FALSE(none);
    EXPECT_EQ(app_error_text(none.error()), "invalid: 没有可合成的音频片段");
    auto tiny = render({sub(0.5, 0.505)}, {{"短", 0, 0}});
    ASSERT_FALSE(tiny);
    EXPECT_EQ(app_error_text(tiny.error()), "invalid: 没有有效片段");

    cancel_job();
    auto cancelled = render();
    clear_job_flags();
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().is_cancelled());
    EXPECT_FALSE(fs::exists(dir() / "talk_AI声.mp4"));
    EXPECT_EQ(voice.requests(), 0u);
}

TEST_F(CloneRender, StartCommandRunsTheRenderAsAJob) {
    nlohmann::json timeline = nlohmann::json::array();
    timeline.push_back({{"kind", "subtitle"}, {"start", 0.5}, {"end", 1.5}, {"muted", true}});
    nlohmann::json args = {{"videoPath", video.string()},
                           {"timeline", timeline},
                           {"subsA", {{{"text", "你好"}, {"start", 0.5}, {"end", 1.5}}}},
                           {"voiceSource", "custom_api"},
                           {"voiceId", "voice-1"},
                           {"burnSubs", false},
                           {"denoiseOutput", false}};
    // The job reads the saved configuration: point it at the stand-in service.
    auto cfg = voice.config();
    test::write_file(test::home_dir() / ".local/share/Zentrik/app-config.json",
                     nlohmann::json{{"custom_api_base", *cfg.custom_api_base}}.dump());
    auto answer = commands::invoke_and_wait("start_phase2_clone", args, events);
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_TRUE(events.wait_for_end());
    auto finished = events.named("phase://finished");
    ASSERT_EQ(finished.size(), 1u) << events.named("phase://error").size();
    EXPECT_EQ(finished[0].payload["job_id"], answer->get<std::string>());
    EXPECT_EQ(finished[0].payload["output_path"], (dir() / "talk_AI声.mp4").string());
}
