/*
 * Tests the Aliyun voice source against a fake HTTP server. It covers the model chosen from a
 * voice name, the request body, how error text is picked from a body, a two-step synthesis (a POST
 * that returns an audio URL, then a GET that downloads it), the failure messages, and the names of
 * raw temp files. Before each test the fixture points the service endpoint variable at the fake
 * and sets a key, and each test queues its replies with push.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "fakes/http_server.hpp"
#include "tts/aliyun.hpp"
#include "tts/synthesize.hpp"
#include "tts/tts_fixture.hpp"

using namespace zn;
using namespace zn::tts;
using namespace zn::test;

namespace {

class Aliyun : public ::testing::Test {
protected:
    // The third argument of setenv, 1, overwrites any value left by an earlier test in the same
    // process.
    void SetUp() override {
        ::setenv("ZNTK_ENDPOINT_BAILIAN", server_.base_url().c_str(), 1);
        ::setenv("ALIYUN_BAILIAN_API_KEY", "ak-1", 1);
    }
    // Builds a success reply with the download address in output.audio.url. The address is pasted
    // in unescaped, so it must not contain quotes.
    FakeResponse url_reply(const std::string& url) {
        return FakeResponse::json(200, R"({"output":{"audio":{"url":")" + url + R"(","id":"a"}},"request_id":"r"})");
    }
    FakeHttpServer server_;
    // The output sits in a folder whose name is not ASCII, so paths are exercised beyond plain
    // ASCII.
    std::filesystem::path out_ = scratch_dir() / "work" / "配音" / "tts_a.mp3";
};

}  // namespace

TEST(AliyunRequest, ModelAndBody) {
    // A voice that starts with "cosyvoice-" and holds "-bailian-" maps to the text before the
    // first "-bailian-". Any other voice, including "cosyvoice-v2" on its own, falls back to
    // cosyvoice-v3-flash.
    struct Case {
        const char* voice;
        const char* model;
    } cases[] = {
        {"longxiaochun_v3", "cosyvoice-v3-flash"},
        {"cosyvoice-v3.5-plus-bailian-abc123", "cosyvoice-v3.5-plus"},
        {"cosyvoice-v2-bailian-x-bailian-y", "cosyvoice-v2"},
        {"my-cosyvoice-v2-bailian-x", "cosyvoice-v3-flash"},
        {"cosyvoice-v2", "cosyvoice-v3-flash"},
    };
    for (const auto& c : cases) EXPECT_EQ(aliyun_model_for(c.voice), c.model) << c.voice;
    // The body's keys come out in alphabetical order, the text's quote stays escaped, and format
    // and sample rate are fixed.
    EXPECT_EQ(aliyun_request_body("longxiaochun_v3", "你好\""),
              R"({"input":{"format":"mp3","sample_rate":24000,"text":"你好\"","voice":"longxiaochun_v3"},"model":"cosyvoice-v3-flash"})");

    // A string "message" wins over "msg".
    EXPECT_EQ(error_text_from_body(nlohmann::json::parse(R"({"message":"m","msg":"x"})")), "m");
    // A "message" that is not a string falls through to "msg".
    EXPECT_EQ(error_text_from_body(nlohmann::json::parse(R"({"message":1,"msg":"x"})")), "x");
    // With neither string present, the whole body is dumped with sorted keys, so "a" comes before
    // "b".
    EXPECT_EQ(error_text_from_body(nlohmann::json::parse(R"({"msg":null,"b":1,"a":2})")), R"({"a":2,"b":1,"msg":null})");
}

TEST_F(Aliyun, SynthesisDownloadsTheAudio) {
    // The download points back at the fake, and its query string must reach the server unchanged.
    server_.push(url_reply(server_.url("/oss/result.mp3?Expires=1&Signature=s")));
    FakeResponse audio;
    audio.headers = {{"Content-Type", "audio/mpeg"}};
    audio.body = tiny_mp3();
    server_.push(audio);
    AppConfig cfg;
    cfg.aliyun = {70, 30, 90};  // carried into the cache key only

    auto done = synthesize_speech(VoiceSource::Aliyun, "longxiaochun_v3", "你好，世界", out_, cfg);
    ASSERT_TRUE(done) << text_of(done);
    expect_speech_mp3(out_);
    // Only the final clip remains, with no raw download left beside it.
    EXPECT_EQ(folder_names(out_.parent_path()), std::vector<std::string>{"tts_a.mp3"});

    auto reqs = server_.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/api/v1/services/audio/tts/SpeechSynthesizer");
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer ak-1");
    EXPECT_EQ(reqs[0].header("Accept"), "application/json");
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
    EXPECT_EQ(reqs[0].body, aliyun_request_body("longxiaochun_v3", "你好，世界"));
    // The second request fetches the exact path and query taken from the first reply.
    EXPECT_EQ(reqs[1].method, "GET");
    EXPECT_EQ(reqs[1].target, "/oss/result.mp3?Expires=1&Signature=s");
    EXPECT_EQ(reqs[1].header("Authorization"), std::nullopt);  // the key never goes to the download host
}

TEST_F(Aliyun, Failures) {
    // 600 characters go past both cut lengths: 500 for an HTTP error and 300 for a reply without a
    // URL.
    const std::string long_reply = R"({"code":"InvalidParameter","message":")" + std::string(600, 'x') + "\"}";
    struct Case {
        std::vector<FakeResponse> replies;
        std::string want;
    } cases[] = {
        {{FakeResponse::json(400, long_reply)}, "tts: 阿里云 TTS 失败 HTTP 400: " + long_reply.substr(0, 500)},
        {{FakeResponse::json(429, R"({"code":"Throttling.RateQuota"})")},
         R"(tts: 阿里云 TTS 失败 HTTP 429: {"code":"Throttling.RateQuota"})"},
        {{FakeResponse::text(200, "<html>")}, "tts: 阿里云 TTS 响应非法 JSON: expected value at line 1 column 1"},
        {{FakeResponse::json(200, R"({"output":{"audio":{"url":""}}})")},
         R"(tts: 阿里云 TTS 未返回音频 URL: {"output":{"audio":{"url":""}}})"},
        {{FakeResponse::json(200, R"({"output":{"audio":{"url":7}}})")},
         R"(tts: 阿里云 TTS 未返回音频 URL: {"output":{"audio":{"url":7}}})"},
        {{FakeResponse::json(200, long_reply)}, "tts: 阿里云 TTS 未返回音频 URL: " + long_reply.substr(0, 300)},
        {{url_reply("/relative")},
         "http: 音频下载请求失败: builder error"},
        {{url_reply("file:///etc/passwd")},
         "http: 音频下载请求失败: builder error for url (file:///etc/passwd): URL scheme is not allowed"},
    };
    // Each case queues its own replies. Every failure must leave no output file.
    for (auto& c : cases) {
        for (auto& r : c.replies) server_.push(r);
        EXPECT_EQ(text_of(synthesize_speech(VoiceSource::Aliyun, "v", "t", out_, AppConfig{})), c.want);
        EXPECT_FALSE(std::filesystem::exists(out_));
    }
    // The audio URL is fetched with the same client; a refused download names its status.
    server_.push(url_reply(server_.url("/gone.mp3")));
    // The 403 answers the download rather than the synthesis request.
    server_.push(FakeResponse::status_only(403));
    EXPECT_EQ(text_of(synthesize_speech(VoiceSource::Aliyun, "v", "t", out_, AppConfig{})), "tts: 音频下载失败 HTTP 403");
    EXPECT_EQ(server_.requests().back().target, "/gone.mp3");

    // An empty key fails with its own message, before any request is made.
    EXPECT_EQ(text_of(aliyun_synthesize(AliyunClient{""}, "v", "t", out_)), "tts: 阿里云百炼 API Key 未配置");
    EXPECT_FALSE(std::filesystem::exists(out_.parent_path() / "tts_a.mp3"));
}

// Each name holds the process id and two numbers, starts with a dot, and sits beside the target.
TEST(TempNames, CarryProcessClockAndCounter) {
    const std::string pid = std::to_string(::getpid());
    auto a = aliyun_raw_temp_path("/w/配音/tts_a.mp3");
    auto b = aliyun_raw_temp_path("/w/配音/tts_a.mp3");
    EXPECT_EQ(a.parent_path(), "/w/配音");
    EXPECT_TRUE(std::regex_match(a.filename().string(), std::regex("\\.zntk_aliyun_raw_" + pid + "_[0-9]+_[0-9]+\\.mp3")))
        << a;
    // Two calls in a row must give different names, even for the same target.
    EXPECT_NE(a, b);
    // A target with no folder puts the raw file in the system temp directory.
    EXPECT_EQ(aliyun_raw_temp_path("bare.mp3").parent_path(), std::filesystem::temp_directory_path());
}
