// Re-synthesis of one row for an audition, against a fake MiniMax service:
// the row is found in the plan, spoken once into the render's speech cache
// under the render's key, and its denoised variant answered.
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "config_store/store.hpp"
#include "fakes/http_server.hpp"
#include "pipeline/work/work_folder.hpp"
#include "preview/synth_line.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"
#include "tts/cache_key.hpp"
#include "tts/tts_fixture.hpp"

using namespace zn;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Four rows that the tests pick by start time: 0.0 is a subtitle that can be spoken, 1.0 is a gap
// with null text, 2.0 is a subtitle marked ai_muted, and 2.6 is a second subtitle that can be
// spoken.
json rows_json() {
    return json::array({{{"kind", "subtitle"}, {"start", 0.0}, {"end", 1.0}, {"text", "你好"}},
                        {{"kind", "gap"}, {"start", 1.0}, {"end", 2.0}, {"text", nullptr}},
                        {{"kind", "subtitle"}, {"start", 2.0}, {"end", 2.6}, {"text", "好吗"}, {"ai_muted", true}},
                        {{"kind", "subtitle"}, {"start", 2.6}, {"end", 3.5}, {"text", "再见"}}});
}

// Points the MiniMax endpoint at the fake server and builds a 4-second test video. The speech
// cache under test lives in that video's work folder.
class SynthLine : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ZNTK_ENDPOINT_MINIMAX", server_.base_url().c_str(), 1);
        ::setenv("MINIMAX_API_KEY", "mk", 1);
        // Every request gets the same audio reply, so request_count counts exactly the syntheses
        // that were sent.
        server_.on_request([](const test::RecordedRequest&) { return test::minimax_audio_reply(); });
    }

    // Sends synth_line_audio with the same timeline, subtitles and voice (minimax, v1) on every
    // call. Only the row's start and the edited text change. A success carries the answered file
    // path as a string.
    commands::Answer synth(double start, const std::string& text) {
        json args = {{"videoPath", video_.string()}, {"timeline", rows_json()},
                     {"subsA", json::array({{{"text", "你好"}, {"start", 0.0}, {"end", 1.0}},
                                            {{"text", "好吗"}, {"start", 2.0}, {"end", 2.6}},
                                            {{"text", "再见"}, {"start", 2.6}, {"end", 3.5}}})},
                     {"voiceSource", "minimax"}, {"voiceId", "v1"}, {"denoiseOutput", false},
                     {"start", start}, {"text", text}};
        test::RecordingSink sink;
        return commands::invoke_and_wait("synth_line_audio", args, sink);
    }

    // Rebuilds the path the render itself would use. The key comes from voice source, voice id,
    // the loaded app config and the final sentence. ".mp3" gives the raw file and "_dn.mp3" the
    // denoised one.
    fs::path speech(const std::string& sentence, const char* suffix) {
        auto key = tts::voice_cache_key(VoiceSource::Minimax, "v1", *load_app_config(), sentence);
        return work_ / "配音" / ("tts_" + key + suffix);
    }

    test::FakeHttpServer server_;
    fs::path video_ = test::make_test_video(test::scratch_dir() / "v" / "talk.mp4", 4.0);
    // work_ is declared after video_ and so is initialised after it, which it needs because the
    // folder is derived from the video path.
    fs::path work_ = pipeline::work_dir_for(video_);
};

}  // namespace

// entry_near returns the index whose start is nearest to the time, but only if the distance is
// below 0.06 s. Ties go to the earlier entry, and an empty plan gives nullopt.
TEST(SynthLinePlan, TheNearestStartBelow60MillisecondsWins) {
    auto entry = [](double start, bool gap) {
        pipeline::PlanSegment e;
        e.start = start;
        e.is_gap = gap;
        return e;
    };
    std::vector<pipeline::PlanSegment> plan = {entry(0.97, true), entry(1.0, false), entry(1.03, false), entry(2.0, false)};
    EXPECT_EQ(preview::entry_near(plan, 1.0), 1u);   // the sentence, though a gap is near too
    EXPECT_EQ(preview::entry_near(plan, 1.015), 1u); // equal distances: the earlier
    // The entry at 2.0 is 0.0599 away, which is below the limit. At 2.06 the distance is exactly
    // 0.06 and is refused.
    EXPECT_EQ(preview::entry_near(plan, 2.0599), 3u);
    EXPECT_EQ(preview::entry_near(plan, 2.06), std::nullopt);
    EXPECT_EQ(preview::entry_near({}, 0.0), std::nullopt);
}

TEST_F(SynthLine, SpeaksTheRowOnceIntoTheRendersCache) {
    // The padded text is trimmed and given a final mark, so the key is built from "你好。". One
    // request writes the raw file, and the answer is the _dn variant.
    auto first = synth(0.0, " 你好 ");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(fs::path(first->get<std::string>()), speech("你好。", "_dn.mp3"));
    test::expect_speech_mp3(speech("你好。", "_dn.mp3"));
    EXPECT_TRUE(fs::exists(speech("你好。", ".mp3")));
    EXPECT_EQ(server_.request_count(), 1u);
    // The scratch folder used during synthesis is removed after success.
    EXPECT_FALSE(fs::exists(work_ / ".temp_synthline"));

    // The same sentence again, already ending in its mark: nothing is sent.
    EXPECT_EQ(synth(0.01, "你好。"), first);
    EXPECT_EQ(server_.request_count(), 1u);

    // A question mark stays; the key is made from the trimmed text.
    auto question = synth(2.6, "再见？ ");
    ASSERT_TRUE(question) << question.error();
    EXPECT_EQ(fs::path(question->get<std::string>()), speech("再见？", "_dn.mp3"));
    EXPECT_EQ(server_.request_count(), 2u);
}

// The raw cache file already exists, so no request is made. Its bytes are not audio, so producing
// the denoised file fails and the raw path is answered instead.
TEST_F(SynthLine, ACachedFileIsUsedAsItIsAndAFailedDenoiseAnswersIt) {
    fs::create_directories(work_ / "配音");
    test::write_file(speech("再见。", ".mp3"), "not audio");
    auto answer = synth(2.6, "再见");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(fs::path(answer->get<std::string>()), speech("再见。", ".mp3"));
    EXPECT_FALSE(fs::exists(speech("再见。", "_dn.mp3")));
    EXPECT_EQ(server_.request_count(), 0u);
}

// At 1.06 the gap at 1.0 is exactly 0.06 away, so no row is found. Start 1.0 is the gap, blank
// text trims to nothing, and 2.0 is muted; all three are refused before any request.
TEST_F(SynthLine, RowsItCannotSpeak) {
    struct Case {
        double start;
        const char* text;
        std::string error;
    } cases[] = {
        {1.06, "你好", "invalid: 找不到对应字幕段"},
        {1.0, "插话", "invalid: 该行不是 AI 配音段，无需合成"},
        {0.0, "  ", "invalid: 该行不是 AI 配音段，无需合成"},
        {2.0, "好吗", "invalid: 该行不是 AI 配音段，无需合成"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(synth(c.start, c.text), commands::Answer(std::unexpected(c.error)));
    }
    EXPECT_EQ(server_.request_count(), 0u);

    // A refused synthesis leaves no file behind.
    server_.on_request([](const test::RecordedRequest&) { return test::FakeResponse::text(500, "down"); });
    auto failed = synth(0.0, "你好");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "tts: MiniMax HTTP 500: down");
    EXPECT_FALSE(fs::exists(speech("你好。", ".mp3")));
    EXPECT_FALSE(fs::exists(work_ / ".temp_synthline"));
}
