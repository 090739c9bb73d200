// Phase 1 as the user interface runs it: start_phase1 through the dispatcher,
// events recorded until the job ends.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/dispatcher.hpp"
#include "job_control/job_control.hpp"
#include "pipeline/phase1_fixture.hpp"
#include "process/child.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"

using namespace zn::commands;
using namespace std::chrono_literals;
using nlohmann::json;
using zn::test::RecordedEvent;
using zn::test::RecordingSink;

namespace {

// One progress event's stage, pct and msg. The defaulted == allows whole sequences to be compared,
// and operator<< lets gtest print a mismatch.
struct Step {
    std::string stage;
    double pct;
    std::string msg;
    bool operator==(const Step&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Step& s) { return os << s.stage << " " << s.pct << " " << s.msg; }

// Keeps only progress events, dropping result, finished and error, and keeps their order.
std::vector<Step> progress_of(const std::vector<RecordedEvent>& events) {
    std::vector<Step> out;
    for (const auto& e : events)
        if (e.name == "phase://progress") out.push_back({e.payload["stage"], e.payload["pct"], e.payload["msg"]});
    return out;
}

// Four words with start and end times; cached_video seeds them into the recognition cache under
// the "small" model.
const std::vector<zn::SubWord> kWords{{"你好", 0.2, 0.6}, {"世界", 0.6, 1.1}, {"今天", 1.4, 1.7}, {"很好", 1.7, 1.9}};

// configure writes the app configuration: chat's semantic section plus whisper settings, with
// `extra` merged over them. start runs start_phase1 and returns the job id from the answer, or ""
// if the call is rejected; the job's outcome arrives later as events on the sink.
class Phase1Job : public ::testing::Test {
protected:
    zn::test::FakeChat chat;
    std::filesystem::path dir = zn::test::scratch_dir();

    void configure(json extra = json::object()) {
        json cfg{{"semantic", chat.semantic()}, {"whisper", {{"model_size", "small"}, {"device", "auto"}, {"compute_type", "auto"}}}};
        // update replaces whole top-level keys, so an extra "semantic" replaces the entire
        // semantic object rather than merging into it.
        cfg.update(extra);
        zn::test::write_app_config(cfg);
    }

    std::string start(RecordingSink& sink, const std::filesystem::path& video, bool auto_apply,
                      const std::string& voice = "zh-CN-XiaoxiaoNeural") {
        auto a = invoke_and_wait("start_phase1",
                                 json{{"videoPath", video.string()}, {"voiceId", voice}, {"autoApply", auto_apply}},
                                 sink);
        EXPECT_TRUE(a) << a.error();
        return a ? a->get<std::string>() : "";
    }

    // A 2-second picture-and-tone video whose recognition cache already holds kWords.
    std::filesystem::path cached_video() {
        auto v = zn::test::make_test_video(dir / "cached.mp4", 2.0);
        zn::test::seed_word_cache(v, "small", kWords);
        return v;
    }
};

}  // namespace

// A full run with the fake recognition engine logging to whisper.log, and ZNTK_PYTHON set to the
// python3 found on PATH. The video must last over 4.5 seconds, because the last sentence's end is
// expected to be moved to 4.5.
TEST_F(Phase1Job, RecognisesBuildsSentencesAndEnds) {
    auto whisper_log = dir / "whisper.log";
    zn::test::use_fake_whisper(whisper_log);
    ::setenv("ZNTK_PYTHON", zn::process::find_in_path("python3").value().c_str(), 1);
    configure();
    auto video = zn::test::make_speech_video(
        dir / "talk.mp4", {"Hello world.", "This is a short test.", "We speak with pauses.", "Goodbye for now."}, 700);
    double duration = zn::test::probe_media(video).duration;
    ASSERT_GT(duration, 4.5);

    RecordingSink sink;
    std::string id = start(sink, video, false);
    ASSERT_TRUE(sink.wait_for_end());
    auto events = sink.events();
    // Every event of the job carries the id that start returned.
    for (const auto& e : events) EXPECT_EQ(e.payload["job_id"], id) << e.name;

    // The fake engine answers 你好 0-0.5, 世界 0.5-1.25, "" 1.25-1.5, 没有词 2-3.5;
    // the fake model puts two words in each sentence.
    std::vector<Step> want{
        {"extract", 5.0, "步骤 1/4: 提取音频..."},
        {"asr", 15.0, "步骤 2/4: 语音识别生成字幕 S..."},
        {"asr", 35.0, "词级识别完成: 4 个词（已缓存，下次秒过）"},
        {"deepseek", 45.0, "步骤 3/4: 自定义 自然断句+智能去重（单句≤8字）..."},
        {"deepseek", 70.0, "字幕 A 生成完成: 2 句"},
        {"deepseek", 85.0, "步骤 3.5/4: 句子间隙合并..."},
        {"deepseek", 90.0, "间隙合并完成: 2 句"},
        {"deepseek", 95.0, fmt::format("尾句延后至: 4.5s (视频时长: {:.1f}s)", duration)},
        {"deepseek", 97.0, "步骤 3.75/4: AI 质检（审稿挑疑点）..."},
        {"done", 100.0, "步骤 4/4: 请检查和编辑字幕，确认后继续"},
    };
    EXPECT_EQ(progress_of(events), want);

    // result comes second to last and finished last. finished has a null output_path because this
    // phase produces no output file.
    ASSERT_GE(events.size(), 2u);
    const auto& result = events[events.size() - 2];
    ASSERT_EQ(result.name, "phase://result");
    EXPECT_EQ(zn::json::dump(result.payload),
              R"({"job_id":")" + id +
                  R"(","subs":[{"text":"你好世界。","start":0.0,"end":1.25},{"text":"没有词。","start":1.25,"end":4.5}],"issues":[]})");
    // Every sentence must lie within 0 and the video's duration.
    for (const auto& s : result.payload["subs"]) {
        EXPECT_GE(s["start"].get<double>(), 0.0);
        EXPECT_LE(s["end"].get<double>(), duration);
    }
    EXPECT_EQ(events.back().name, "phase://finished");
    EXPECT_EQ(events.back().payload["output_path"], nullptr);
    // Sentence building takes exactly one grouping request to the chat service.
    EXPECT_EQ(chat.group_requests(), 1u);

    // The extracted wav is gone after the run, while the 字幕 folder stays in the work folder.
    auto work = zn::pipeline::work_dir_for(video);
    EXPECT_FALSE(std::filesystem::exists(work / "talk_audio.wav"));
    ASSERT_TRUE(std::filesystem::is_directory(work / "字幕"));

    // The second run finds the recognition cache: no extraction, no recognition.
    RecordingSink again;
    start(again, video, false);
    ASSERT_TRUE(again.wait_for_end());
    auto steps = progress_of(again.events());
    ASSERT_FALSE(steps.empty());
    // The first step is now the cache hit at 35%, and no extract step appears.
    EXPECT_EQ(steps[0], (Step{"asr", 35.0, "命中识别缓存: 4 个词（跳过识别、秒过）"}));
    for (const auto& s : steps) EXPECT_NE(s.stage, "extract");
    EXPECT_EQ(again.named("phase://result").at(0).payload["subs"], result.payload["subs"]);
    std::string log = zn::test::read_file(whisper_log);
    std::size_t transcribes = 0;
    // Counts "transcribe" entries in the log across both runs; exactly one means the second run
    // never started the engine.
    for (auto p = log.find("\"transcribe\""); p != std::string::npos; p = log.find("\"transcribe\"", p + 1))
        ++transcribes;
    EXPECT_EQ(transcribes, 1u);
}

// The quality check reports one issue at index 0, and the 98% step is expected either way. With
// autoApply, the text is replaced, no issues are returned and the 99% step appears. Without it,
// the original text and the issue are kept.
TEST_F(Phase1Job, AutoApplyAppliesSuggestions) {
    configure();
    auto video = cached_video();
    chat.qc_issues = json::array({{{"index", 0}, {"original", "你好"}, {"suggestion", "您好"}}});

    struct Case {
        bool auto_apply;
        const char* first_line;
        std::size_t issues;
        bool reports_99;
    };
    for (const Case c : {Case{true, "您好世界。", 0, true}, Case{false, "你好世界。", 1, false}}) {
        SCOPED_TRACE(c.auto_apply);
        RecordingSink sink;
        start(sink, video, c.auto_apply);
        ASSERT_TRUE(sink.wait_for_end());
        auto steps = progress_of(sink.events());
        EXPECT_NE(std::find(steps.begin(), steps.end(), Step{"deepseek", 98.0, "AI 质检：发现 1 处疑点"}), steps.end());
        bool has_99 = std::find(steps.begin(), steps.end(),
                                Step{"deepseek", 99.0, "AI 质检：自动修正 1 处、存疑 0 处保留原文"}) != steps.end();
        EXPECT_EQ(has_99, c.reports_99);
        auto result = sink.named("phase://result").at(0).payload;
        EXPECT_EQ(result["subs"][0]["text"], c.first_line);
        EXPECT_EQ(result["issues"].size(), c.issues);
        EXPECT_EQ(sink.events().back().name, "phase://finished");
    }
}

// on_event is called for each recorded event and pauses at the 35% cache-hit step. After 400 ms
// only that one event has been recorded, so the job is held. Unpausing through the dispatcher lets
// it reach result and finished.
TEST_F(Phase1Job, PauseHoldsAtTheNextCheckpoint) {
    configure();
    auto video = cached_video();
    RecordingSink sink;
    // Pause just before the checkpoint that follows the cache hit.
    sink.on_event = [](const RecordedEvent& e) {
        if (e.name == "phase://progress" && e.payload["pct"] == 35.0) zn::set_paused(true);
    };
    start(sink, video, false);
    ASSERT_TRUE(sink.wait_for("phase://progress", 10s));
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(sink.events().size(), 1u) << "the job went on while paused";

    RecordingSink control;
    EXPECT_EQ(invoke_and_wait("set_paused", json{{"paused", false}}, control), Answer(nullptr));
    ASSERT_TRUE(sink.wait_for_end());
    EXPECT_EQ(sink.named("phase://result").size(), 1u);
    EXPECT_EQ(sink.events().back().name, "phase://finished");
}

// Cancelling on the first progress event leaves exactly two events: that progress and a finished
// with a null output_path, never an error. This holds both while extracting an uncached video and
// on a cache hit.
TEST_F(Phase1Job, CancelEndsWithFinishedAndNoResult) {
    configure();
    auto cached = cached_video();
    auto uncached = zn::test::make_test_video(dir / "fresh.mp4", 2.0);
    // Cancelled while extracting (first checkpoint) and on a cache hit (second checkpoint).
    for (auto [video, stage] : {std::pair{uncached, "extract"}, std::pair{cached, "asr"}}) {
        SCOPED_TRACE(stage);
        RecordingSink sink;
        sink.on_event = [stage](const RecordedEvent& e) {
            if (e.name == "phase://progress" && e.payload["stage"] == stage) zn::cancel_job();
        };
        std::string id = start(sink, video, true);
        ASSERT_TRUE(sink.wait_for_end());
        auto events = sink.events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].name, "phase://finished");
        EXPECT_EQ(zn::json::dump(events[1].payload), R"({"job_id":")" + id + R"(","output_path":null})");
    }
    // A job cancelled during extraction leaves no wav behind.
    EXPECT_FALSE(std::filesystem::exists(zn::pipeline::work_dir_for(uncached) / "fresh_audio.wav"));
}

// Each failure still gets a job id, but the job ends with an error event whose first key is job_id
// and whose msg has the expected prefix; no result event is sent. DEEPSEEK_API_KEY is unset so
// that the first case has no key taken from the environment.
TEST_F(Phase1Job, FailuresEndWithTheErrorText) {
    auto video = zn::test::make_test_video(dir / "plain.mp4", 2.0);
    struct Case {
        const char* name;
        json config;
        std::filesystem::path video;
        std::string msg_prefix;
    };
    const Case cases[] = {
        {"no chat key", json{{"semantic", {{"provider", "deepseek"}}}}, video,
         "llm: 缺少 DeepSeek 的 API Key（去「设置 → API Key / 令牌」录入）"},
        {"no recognition engine", json{{"semantic", chat.semantic()}}, video,
         "asr: 未找到本地语音识别引擎（faster-whisper）。"},
        {"unreadable video", json{{"semantic", chat.semantic()}}, dir / "missing.mp4", "ffmpeg: "},
    };
    ::unsetenv("DEEPSEEK_API_KEY");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zn::test::write_app_config(c.config);
        RecordingSink sink;
        std::string id = start(sink, c.video, false);
        ASSERT_TRUE(sink.wait_for_end());
        auto events = sink.events();
        EXPECT_EQ(events.back().name, "phase://error");
        EXPECT_EQ(events.back().payload.begin().key(), "job_id");
        EXPECT_EQ(events.back().payload["job_id"], id);
        std::string msg = events.back().payload["msg"];
        EXPECT_TRUE(msg.starts_with(c.msg_prefix)) << msg;
        EXPECT_TRUE(sink.named("phase://result").empty());
    }
}

// Argument errors reject the call itself before any job starts. The second call lacks voiceId but
// reports videoPath's type first. JOB_CANCELLED stays true, so start_job, which clears it, never
// ran, and after 50 ms the sink has still recorded nothing.
TEST_F(Phase1Job, ArgumentErrorsRejectBeforeAnyJob) {
    zn::JOB_CANCELLED = true;
    RecordingSink sink;
    auto a = invoke_and_wait("start_phase1", json{{"videoPath", "/v.mp4"}, {"voiceId", ""}}, sink);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error(),
              "invalid args `autoApply` for command `start_phase1`: command start_phase1 missing required key autoApply");
    auto b = invoke_and_wait("start_phase1", json{{"videoPath", 3}, {"autoApply", true}}, sink);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error(), "invalid args `videoPath` for command `start_phase1`: invalid type: integer `3`, expected a string");
    EXPECT_TRUE(zn::JOB_CANCELLED);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(sink.events().empty());
}
