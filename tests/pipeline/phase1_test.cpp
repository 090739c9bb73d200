// run_phase1 on a seeded recognition cache: sentence building (single request
// and batches), splitting, translation and proof-reading.
#include "pipeline/phase1/phase1.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "deepseek/batching.hpp"
#include "deepseek/provider.hpp"
#include "pipeline/phase1_fixture.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"

using namespace zn::pipeline;
using nlohmann::json;
using zn::SubWord;

namespace {

// Each test gets a fresh fake chat model, a sink that records emitted events, and a two-second
// test video.
class Phase1 : public ::testing::Test {
protected:
    zn::test::FakeChat chat;
    zn::test::RecordingSink sink;
    std::filesystem::path video;

    void SetUp() override { video = zn::test::make_test_video(zn::test::scratch_dir() / "v.mp4", 2.0); }

    // Seeds the recognition cache under the "small" label, the one ModelSize::Small maps to, so
    // recognition is read from the cache. The provider is the custom one aimed at the fake server,
    // and the batching sleep does nothing, so waits cost no time.
    Phase1Input input(std::vector<SubWord> words, std::string voice = "") {
        zn::test::seed_word_cache(video, "small", words);
        zn::AppConfig cfg;
        cfg.semantic.provider = "custom";
        cfg.semantic.custom_base = chat.server.url("/v1");
        cfg.semantic.custom_model = "fake-model";
        Phase1Input in;
        in.video = video;
        in.voice_id = std::move(voice);
        in.provider = zn::deepseek::resolve_llm_provider(cfg).value();
        in.model_size = zn::ModelSize::Small;
        in.font_size = 48;
        in.group.sleep = [](std::chrono::seconds) {};
        return in;
    }

    // Progress events go to the recording sink under job id "job-t".
    zn::Result<Phase1Result> run(const Phase1Input& in) { return run_phase1(zn::ProgressSink{&sink, "job-t"}, in); }

    std::vector<std::pair<double, std::string>> progress() const {
        std::vector<std::pair<double, std::string>> out;
        for (const auto& e : sink.named("phase://progress")) out.emplace_back(e.payload["pct"], e.payload["msg"]);
        return out;
    }

    bool reported(double pct, const std::string& msg) const {
        auto p = progress();
        return std::find(p.begin(), p.end(), std::pair{pct, msg}) != p.end();
    }
};

// Word i spans i × step to i × step + 0.8 × step: with step 0.3, word 2 runs from 0.6 to 0.84,
// leaving a gap before the next word.
std::vector<SubWord> numbered_words(std::size_t n, double step = 0.3) {
    std::vector<SubWord> w;
    for (std::size_t i = 0; i < n; ++i) w.push_back({"w" + std::to_string(i), i * step, i * step + step * 0.8});
    return w;
}

}  // namespace

// With 100 words per sentence, 1500 words go as one sentence-building request, and one more word
// forces batching.
TEST_F(Phase1, UpTo1500WordsIsOneRequest) {
    chat.words_per_line = 100;
    for (std::size_t n : {1500u, 1501u}) {
        std::size_t before = chat.group_requests();
        auto r = run(input(numbered_words(n)));
        ASSERT_TRUE(r) << zn::app_error_text(r.error());
        std::size_t requests = chat.group_requests() - before;
        if (n == 1500) EXPECT_EQ(requests, 1u);
        else EXPECT_GT(requests, 1u);
    }
}

TEST_F(Phase1, LongListsRunInBatchesAtMostFourPendingMergedInOrder) {
    chat.words_per_line = 10;
    // Each request waits 150 ms, so batches overlap and the fake's pending count shows how many
    // run at once.
    chat.group_delay = std::chrono::milliseconds(150);
    auto words = numbered_words(6400);
    auto r = run(input(words));
    ASSERT_TRUE(r) << zn::app_error_text(r.error());

    auto ranges = zn::deepseek::batch_words(words);
    ASSERT_GE(ranges.size(), 5u);
    EXPECT_EQ(chat.group_requests(), ranges.size());
    EXPECT_LE(chat.max_pending_groups(), 4u);
    EXPECT_GE(chat.max_pending_groups(), 2u);

    // Merged in batch order: starts never go back.
    for (std::size_t i = 1; i < r->lines.size(); ++i) EXPECT_LE(r->lines[i - 1].start, r->lines[i].start) << i;

    // One report per finished batch, counts and percentages rising.
    std::vector<double> pcts;
    for (const auto& [pct, msg] : progress())
        if (msg.find("批完成") != std::string::npos) pcts.push_back(pct);
    ASSERT_EQ(pcts.size(), ranges.size());
    for (std::size_t i = 0; i < pcts.size(); ++i) {
        // The k-th finished batch of n reports 45 + 25 × k / n: with five batches that is 50, 55,
        // 60, 65, 70.
        EXPECT_FLOAT_EQ(pcts[i], 45.0f + 25.0f * float(i + 1) / float(ranges.size()));
        EXPECT_TRUE(reported(pcts[i], fmt::format("步骤 3/4: 自定义 自然断句（长视频 {}/{} 批完成）...", i + 1,
                                                  ranges.size())));
    }
}

TEST_F(Phase1, EnglishVoicesGetTranslatedLines) {
    // An en-US voice sends the sentence to translation, whose fake answer prefixes "EN "; two
    // words per sentence make one line.
    auto r = run(input({{"你好", 0.1, 0.5}, {"世界", 0.5, 0.9}}, "en-US-GuyNeural"));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->lines.size(), 1u);
    EXPECT_EQ(r->lines[0].text, "EN 你好世界。");
    EXPECT_TRUE(reported(75.0, "步骤 3.25/4: 翻译为英文..."));
}

TEST_F(Phase1, WideSentencesAreSplitAtCommas) {
    chat.words_per_line = 3;
    auto r = run(input({{"一二三四，", 0.0, 0.4}, {"五六七八，", 0.4, 0.8}, {"九十", 0.8, 1.0}}));
    ASSERT_TRUE(r);
    // 320 px at font size 48 allows 8 characters: "一二三四，五六七八，九十。" is cut once.
    ASSERT_EQ(r->lines.size(), 2u);
    // The only comma within the first eight characters is the fifth, so the cut falls there; the
    // eight characters left equal the limit and stay whole.
    EXPECT_EQ(r->lines[0].text, "一二三四，");
    EXPECT_EQ(r->lines[1].text, "五六七八，九十。");
    EXPECT_DOUBLE_EQ(r->lines[0].end, r->lines[1].start);
    EXPECT_TRUE(reported(70.0, "字幕 A 生成完成: 2 句"));
}

// Proof-reading answers with prose, yet phase 1 succeeds with no issues, never reports 98 and
// still ends at 100.
TEST_F(Phase1, ProofReadingFailureIsOnlyAWarning) {
    chat.qc_garbage = true;
    auto r = run(input({{"你好", 0.1, 0.5}, {"世界", 0.5, 0.9}}));
    ASSERT_TRUE(r) << zn::app_error_text(r.error());
    EXPECT_TRUE(r->issues.empty());
    auto p = progress();
    EXPECT_EQ(p.back(), (std::pair<double, std::string>{100.0, "步骤 4/4: 请检查和编辑字幕，确认后继续"}));
    EXPECT_FALSE(std::any_of(p.begin(), p.end(), [](const auto& x) { return x.first == 98.0; }));
}

// With no words there is no line to extend, so the 95 report is absent while the 97 proof-reading
// report still comes.
TEST_F(Phase1, NoWordsNoTailButProofReadingRuns) {
    auto r = run(input({}));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->lines.empty());
    auto p = progress();
    EXPECT_FALSE(std::any_of(p.begin(), p.end(), [](const auto& x) { return x.first == 95.0; }));
    EXPECT_TRUE(reported(97.0, "步骤 3.75/4: AI 质检（审稿挑疑点）..."));
}

TEST_F(Phase1, VolcanoRecognisesTheMp3AndCleansUp) {
    zn::test::FakeHttpServer volcano;
    ::setenv("ZNTK_ENDPOINT_VOLCANO", volcano.base_url().c_str(), 1);
    ::setenv("VOLCANO_API_KEY", "vk-1", 1);
    // asr_provider picks the volcano engine here, whose requests go to the fake server named in
    // the environment.
    zn::test::write_app_config(json{{"asr_provider", "volcano"}});
    Phase1Input in = input({});
    auto work = work_dir_for(video);
    std::filesystem::remove_all(work);  // no cache: recognition runs

    // A failed recognition fails phase 1 and leaves neither the WAV nor the MP3.
    volcano.push(zn::test::FakeResponse::text(502, "bad gateway"));
    // The 502 is the first queued response, so this run fails.
    auto failed = run(in);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(zn::app_error_text(failed.error()).starts_with("http: ")) << zn::app_error_text(failed.error());
    EXPECT_FALSE(std::filesystem::exists(work / "v_audio.wav"));
    EXPECT_FALSE(std::filesystem::exists(work / "asr.mp3"));

    volcano.push(zn::test::FakeResponse::json(
        200, R"({"result":{"utterances":[{"words":[{"text":"你好","start_time":100,"end_time":500},{"text":"世界","start_time":500,"end_time":900}]}]}})"));
    auto r = run(in);
    ASSERT_TRUE(r) << zn::app_error_text(r.error());
    EXPECT_TRUE(reported(15.0, "步骤 2/4: 火山云端识别（大模型·逐字时间戳）..."));
    EXPECT_TRUE(reported(35.0, "词级识别完成: 2 个词（已缓存，下次秒过）"));
    ASSERT_EQ(r->lines.size(), 1u);
    EXPECT_EQ(r->lines[0].text, "你好世界。");
    // Two requests in all, the failed run's and this one, and this one sends the audio as mp3.
    ASSERT_EQ(volcano.request_count(), 2u);
    EXPECT_NE(volcano.requests()[1].body.find(R"("format":"mp3")"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(work / "v_audio.wav"));
    EXPECT_FALSE(std::filesystem::exists(work / "asr.mp3"));
    auto md5 = file_md5(video).value();
    // A success caches the words under the volcano-bigasr label, keyed by the video's MD5.
    EXPECT_TRUE(std::filesystem::exists(work / "字幕" / asr_cache_name(md5, "volcano-bigasr")));
}
