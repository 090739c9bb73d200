/*
 * Tests dispatch over the voice sources. It covers retries with waits that happen only for rate
 * limits, key checks before any network traffic, a user-given endpoint that uses MiniMax's request
 * shape, retries of a refused Edge handshake, the text markers of a rate limit, and finish_audio
 * converting beside the output before renaming. Waits are recorded by a Sleeper instead of slept,
 * so the checks on backoff run at once.
 */
#include <gtest/gtest.h>

#include "config_store/api_keys.hpp"
#include "fakes/http_server.hpp"
#include "fakes/ws_server.hpp"
#include "tts/audio_file.hpp"
#include "tts/synthesize.hpp"
#include "tts/tts_fixture.hpp"

using namespace zn;
using namespace zn::tts;
using namespace zn::test;
using namespace std::chrono_literals;

namespace {

// Every service points at one fake that answers 500 and counts what reaches it.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the HTTP services are pointed here. The Edge websocket endpoint is set in its own
        // test.
        for (const char* name : {"MINIMAX", "BAILIAN", "VOLCANO"})
            ::setenv((std::string("ZNTK_ENDPOINT_") + name).c_str(), server_.base_url().c_str(), 1);
        // Any request with no reply queued gets a 500, which is not retried.
        server_.on_request([](const RecordedRequest&) { return FakeResponse::text(500, "unscripted"); });
        // The output folder must exist before any synthesis.
        std::filesystem::create_directories(out_.parent_path());
    }
    FakeHttpServer server_;
    std::filesystem::path out_ = scratch_dir() / "配音" / "tts_k.mp3";
    std::vector<std::chrono::seconds> waits_;
    // Records each requested wait instead of sleeping, so retries cost no time and the test can
    // check how the waits grow.
    Sleeper sleeper_ = [this](std::chrono::seconds s) { waits_.push_back(s); };
};

}  // namespace

// With three 429 replies there are three attempts and two waits of 2s then 4s. Status codes 1002
// and 1039 in a 200 body are retried as well. An HTTP 500 and code 1004 fail on the first try with
// no wait.
TEST_F(Dispatch, RetryOnlyOnRateLimits) {
    ::setenv("MINIMAX_API_KEY", "mk", 1);
    struct Case {
        std::vector<FakeResponse> replies;
        std::size_t requests;
        std::vector<std::chrono::seconds> waits;
        std::string want;
    } cases[] = {
        {{FakeResponse::status_only(429), FakeResponse::status_only(429), FakeResponse::status_only(429)},
         3, {2s, 4s}, "tts: MiniMax HTTP 429: "},
        {{FakeResponse::json(200, R"({"base_resp":{"status_code":1002}})"), minimax_audio_reply()}, 2, {2s}, "(success)"},
        {{FakeResponse::json(200, R"({"base_resp":{"status_code":1039,"status_msg":"Throttling"}})"),
          FakeResponse::json(200, R"({"base_resp":{"status_code":1039,"status_msg":"rate limit"}})"), minimax_audio_reply()},
         3, {2s, 4s}, "(success)"},
        {{FakeResponse::text(500, "oops")}, 1, {}, "tts: MiniMax HTTP 500: oops"},
        {{FakeResponse::json(200, R"({"base_resp":{"status_code":1004}})")}, 1, {},
         "tts: TTS 语音合成失败\n\n错误码: 1004\n原因: API Key 无效\n\n💡 请在「API Key / 令牌」中检查并更新你的 Minimax API Key"},
    };
    for (auto& c : cases) {
        waits_.clear();
        // The server counts across cases, so each case measures only its own difference.
        std::size_t before = server_.request_count();
        for (auto& r : c.replies) server_.push(r);
        EXPECT_EQ(text_of(synthesize_with_retry(VoiceSource::Minimax, "v", "t", out_, AppConfig{}, sleeper_)), c.want);
        EXPECT_EQ(server_.request_count() - before, c.requests) << c.want;
        EXPECT_EQ(waits_, c.waits) << c.want;
    }
    // The last successful case has left a valid clip at the output.
    expect_speech_mp3(out_);
}

TEST_F(Dispatch, AMissingKeyFailsBeforeAnyRequest) {
    // Clears every provider key so that each source finds none.
    for (const char* var : {"MINIMAX_API_KEY", "ALIYUN_BAILIAN_API_KEY", "VOLCANO_API_KEY"}) ::unsetenv(var);
    struct Case {
        VoiceSource source;
        std::string want;
    } cases[] = {
        {VoiceSource::Minimax, "tts: 缺少 MiniMax API Key（export 对应环境变量或在「API Key / 令牌」录入）"},
        {VoiceSource::Aliyun, "tts: 缺少 阿里云百炼 API Key（export 对应环境变量或在「API Key / 令牌」录入）"},
        {VoiceSource::Volcano, "tts: 缺少 火山引擎 API Key（export 对应环境变量或在「API Key / 令牌」录入）"},
        {VoiceSource::CustomApi, "tts: 缺少 自定义 API API Key（export 对应环境变量或在「API Key / 令牌」录入）"},
        {VoiceSource::Recording, "tts: recording 模式不经 TTS 合成"},
    };
    // A clip already in place must survive every failing call.
    write_file(out_, "kept");
    for (const auto& c : cases) {
        waits_.clear();
        EXPECT_EQ(text_of(synthesize_with_retry(c.source, "v", "t", out_, AppConfig{}, sleeper_)), c.want);
        // A missing key, or the Recording source, fails without any retry wait.
        EXPECT_TRUE(waits_.empty());
    }
    // The user-given endpoint's key comes only from the key store, never from MiniMax's variable.
    ::setenv("MINIMAX_API_KEY", "mk", 1);
    // cases[3] is the CustomApi message. MINIMAX_API_KEY is set but does not satisfy it.
    EXPECT_EQ(text_of(synthesize_speech(VoiceSource::CustomApi, "v", "t", out_, AppConfig{})), cases[3].want);
    // Across the whole test, no request reached the server.
    EXPECT_EQ(server_.request_count(), 0u);
    EXPECT_EQ(read_file(out_), "kept");
    // The MiniMax key lookup does read the variable that was just set.
    EXPECT_EQ(require_api_key("minimax", "MiniMax").value_or(""), "mk");
}

TEST_F(Dispatch, UserGivenEndpointSpeaksTheMinimaxProtocol) {
    FakeHttpServer custom;
    ::setenv("MINIMAX_API_KEY", "mk", 1);
    // The key store lives under this test process's own HOME.
    ASSERT_TRUE(store_api_key("custom_api", "ck"));
    AppConfig cfg;
    cfg.minimax.model = "speech-02-hd";
    // The trailing slashes are dropped, so the request goes to /gateway/v1/t2a_v2.
    cfg.custom_api_base = custom.url("/gateway///");

    custom.push(minimax_audio_reply());
    auto done = synthesize_speech(VoiceSource::CustomApi, "my-voice", "t", out_, cfg);
    ASSERT_TRUE(done) << text_of(done);
    expect_speech_mp3(out_);
    auto req = custom.requests().at(0);
    EXPECT_EQ(req.target, "/gateway/v1/t2a_v2");
    EXPECT_EQ(req.header("Authorization"), "Bearer ck");
    // The body carries the MiniMax model from the config.
    EXPECT_NE(req.body.find(R"("model":"speech-02-hd")"), std::string::npos);

    // A base of slashes only, or none, goes to the MiniMax service, still with the user-given key.
    for (std::optional<std::string> base : {std::optional<std::string>("///"), std::optional<std::string>()}) {
        // A base made only of slashes, or no base at all, falls back to the MiniMax endpoint
        // variable, which points at server_.
        cfg.custom_api_base = base;
        server_.push(minimax_audio_reply());
        ASSERT_TRUE(synthesize_speech(VoiceSource::CustomApi, "my-voice", "t", out_, cfg));
        // The key is still the stored custom key ck, not mk.
        EXPECT_EQ(server_.requests().back().header("Authorization"), "Bearer ck");
    }
    // Only the first synthesis went to the custom server.
    EXPECT_EQ(custom.request_count(), 1u);
}

TEST_F(Dispatch, RefusedEdgeHandshakeIsRetried) {
    // Every websocket upgrade is refused with 429.
    FakeWsServer edge([](WsSession& s) { s.reject(429); });
    ::setenv("ZNTK_ENDPOINT_EDGE_WS", edge.base_url().c_str(), 1);
    auto r = synthesize_with_retry(VoiceSource::EdgeTts, "zh-CN-XiaoxiaoNeural", "t", out_, AppConfig{}, sleeper_);
    EXPECT_EQ(text_of(r), "tts: Edge-TTS WSS 连接失败: HTTP error: 429 Too Many Requests");
    // A refused handshake counts as a rate limit: three attempts with the same 2s and 4s waits as
    // over HTTP.
    EXPECT_EQ(edge.upgrades().size(), 3u);
    EXPECT_EQ(waits_, (std::vector<std::chrono::seconds>{2s, 4s}));
}

TEST(RateLimit, Markers) {
    struct Case {
        const char* text;
        bool limited;
    } cases[] = {
        {"http: HTTP status client error (429 Too Many Requests) for url (x)", true},
        {"tts: 阿里云 TTS 失败 HTTP 429: {}", true},
        {"tts: Throttling.RateQuota", true},
        {"tts: rate limit", true},
        {"tts: Rate Limit", false},
        {"tts: 火山 TTS [新版 X-Api-Key] HTTP 403: denied", false},
    };
    // The match is case-sensitive: "429", "Throttling" and lower-case "rate limit" mark a rate
    // limit, while "Rate Limit" and a 403 do not.
    for (const auto& c : cases) EXPECT_EQ(is_rate_limited(c.text), c.limited) << c.text;
}

// The conversion never writes under the final name: one cut short leaves nothing a cache would trust.
TEST(FinishAudio, ConvertsBesideTheOutputAndRenamesIntoPlace) {
    auto dir = scratch_dir() / "配音";
    auto raw = dir / ".raw.mp3";
    auto out = dir / "tts_k.mp3";
    write_file(raw, tiny_mp3());
    // Success leaves only the output; the raw file beside it is removed.
    ASSERT_TRUE(finish_audio(raw, out));
    expect_speech_mp3(out);
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"tts_k.mp3"});

    // A provider's answer that is not sound: the earlier file stays, nothing is left beside it.
    write_file(raw, "<html>busy</html>");
    write_file(out, "previous clip");
    auto r = finish_audio(raw, out);
    // A raw file that is not sound fails with the Ffmpeg error kind.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), AppError::Kind::Ffmpeg);
    EXPECT_EQ(read_file(out), "previous clip");
    // Both the raw file and any partial conversion are gone, and the earlier clip is untouched.
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"tts_k.mp3"});
}
