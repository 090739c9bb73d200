/*
 * Exercises the Volcano speech client: the JSON request body and its integer conversion, the
 * choice of resource id and auth attempts, the parser for the line-by-line streamed reply, and
 * full synthesize_speech runs against a FakeHttpServer. The fixture sets ZNTK_ENDPOINT_VOLCANO and
 * VOLCANO_API_KEY before each test and creates the output folder. The end-to-end tests queue
 * replies and run one synthesis. They then check the written mp3, that the folder holds only the
 * final file, and the requests recorded, header order included.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <limits>
#include <regex>

#include <nlohmann/json.hpp>

#include "fakes/http_server.hpp"
#include "json/json_write.hpp"
#include "text/base64.hpp"
#include "tts/synthesize.hpp"
#include "tts/tts_fixture.hpp"
#include "tts/volcano.hpp"

using namespace zn;
using namespace zn::tts;
using namespace zn::test;

namespace {

// One streamed line: code 0 with the audio bytes base64-encoded in data, ended by a newline so
// that the next line starts cleanly.
std::string chunk(const std::string& bytes) {
    return R"({"code":0,"message":"","data":")" + text::base64_encode(bytes) + "\"}\n";
}
// The end marker has no trailing newline; the scanner must accept it as the last line of the body.
const std::string kEnd = R"({"code":20000000,"message":"ok","data":null,"usage":{"text_words":5}})";

// Lines as the service streams them, with the noise a reader must step over.
std::string streamed(const std::string& mp3) {
    // Splitting the audio across two chunks makes the result depend on concatenating every data
    // line in order.
    std::size_t half = mp3.size() / 2;
    // Between the halves come a non-JSON line, undecodable data "!!", a code -1 line and empty
    // data; the synthesis test passes only if all of them are stepped over.
    return chunk(mp3.substr(0, half)) + "\n" + "not json\n" + R"({"code":0,"data":"!!"})" + "\n" +
           R"({"code":-1,"message":"skip"})" + "\n" + R"({"code":0,"data":""})" + "\n" + chunk(mp3.substr(half)) + kEnd;
}

class VolcanoSynthesis : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ZNTK_ENDPOINT_VOLCANO", server_.base_url().c_str(), 1);
        ::setenv("VOLCANO_API_KEY", "vk-1", 1);
        // The folder name is non-ASCII, so paths must survive UTF-8 components.
        std::filesystem::create_directories(out_.parent_path());
    }
    FakeHttpServer server_;
    std::filesystem::path out_ = scratch_dir() / "配音" / "tts_v.mp3";
};

}  // namespace

// With default params the additions object is itself serialized into a JSON string, and keys come
// out sorted. In the second case the empty fourth field drops the model key and the post_process
// block is absent. Fractional values are truncated, e.g. 4.7 becomes emotion_scale 4.
TEST(VolcanoRequest, Body) {
    VolcanoParams p;
    EXPECT_EQ(json::dump(volcano_request_body(p, "zh_female_vv_uranus_bigtts", "你好")),
              R"({"req_params":{"additions":"{\"disable_markdown_filter\":true,\"explicit_language\":\"zh\",\"post_process\":{\"pitch\":1}}","audio_params":{"format":"mp3","loudness_rate":1,"sample_rate":24000,"speech_rate":1},"model":"seed-tts-2.0-standard","speaker":"zh_female_vv_uranus_bigtts","text":"你好"},"user":{"uid":"default"}})");

    p = {"app", "r", "inst", "", "happy", 4.7, 1.9, -0.5, 0.7, "像老师一样"};
    EXPECT_EQ(json::dump(volcano_request_body(p, "S_abc", "t")),
              R"({"req_params":{"additions":"{\"context_texts\":[\"像老师一样\"],\"disable_markdown_filter\":true,\"explicit_language\":\"zh\"}","audio_params":{"emotion":"happy","emotion_scale":4,"format":"mp3","loudness_rate":0,"sample_rate":24000,"speech_rate":1},"speaker":"S_abc","text":"t"},"user":{"uid":"default"}})");

    // volcano_int truncates toward zero (-2.9 → -2), maps NaN and infinity to 0, and clamps values
    // too large for int64, such as 1e300, to its maximum.
    struct Case {
        double x;
        std::int64_t sent;
    } ints[] = {{1.9, 1}, {-0.5, 0}, {-2.9, -2}, {std::numeric_limits<double>::quiet_NaN(), 0},
                {std::numeric_limits<double>::infinity(), 0}, {1e300, std::numeric_limits<std::int64_t>::max()}};
    for (const auto& c : ints) EXPECT_EQ(volcano_int(c.x), c.sent) << c.x;

    // Only an uppercase "S_" speaker switches to "seed-icl-2.0"; "s_abc" keeps the params'
    // resource id "r".
    EXPECT_EQ(volcano_resource_id(p, "S_abc"), "seed-icl-2.0");
    EXPECT_EQ(volcano_resource_id(p, "s_abc"), "r");
    // Without an app id, or with one that is only whitespace, a single auth attempt is built.
    EXPECT_EQ(volcano_auth_attempts("k", VolcanoParams{}, "r").size(), 1u);
    VolcanoParams blank_app;
    blank_app.app_id = " \t";
    EXPECT_EQ(volcano_auth_attempts("k", blank_app, "r").size(), 1u);
}

TEST(VolcanoRequest, ScanReply) {
    struct Case {
        std::string body;
        // The scanner returns an error, no audio (shown as "none"), or the joined audio bytes.
        std::string want;  // "audio:<bytes>", "none", or the error
    } cases[] = {
        {chunk("ab") + chunk("cd") + kEnd, "audio:abcd"},
        {chunk("ab") + kEnd + "\n" + chunk("cd"), "audio:ab"},  // nothing after the end is read
        {chunk("ab") + chunk("cd"), "none"},                    // no end marker
        {kEnd, "none"},
        {chunk("ab") + R"({"code":45000001,"message":"quota exceeded"})", "tts: 火山 TTS [L] [45000001]: quota exceeded"},
        {R"({"code":3001,"msg":"m"})", "tts: 火山 TTS [L] [3001]: m"},
        {R"({"code":3001,"message":5})", R"(tts: 火山 TTS [L] [3001]: {"code":3001,"message":5})"},
        {chunk("ab") + R"({"code":1.5})" + "\n" + R"({"code":"7"})" + "\n" + kEnd, "audio:ab"},
    };
    for (const auto& c : cases) {
        auto r = volcano_scan_reply(c.body, "L");
        // Decodes the three outcomes: error text, an empty optional as "none", otherwise the
        // audio.
        std::string got = !r ? app_error_text(r.error()) : *r ? "audio:" + **r : "none";
        EXPECT_EQ(got, c.want) << c.body;
    }
}

TEST_F(VolcanoSynthesis, SynthesisReadsTheStreamedChunks) {
    FakeResponse reply = FakeResponse::text(200, streamed(tiny_mp3()));
    reply.headers.emplace_back("X-Tt-Logid", "202501010000");
    server_.push(reply);
    AppConfig cfg;
    auto done = synthesize_speech(VoiceSource::Volcano, "zh_female_vv_uranus_bigtts", "你好", out_, cfg);
    ASSERT_TRUE(done) << text_of(done);
    expect_speech_mp3(out_);
    // A single file proves the raw temp file was removed after the final mp3 was written.
    EXPECT_EQ(folder_names(out_.parent_path()), std::vector<std::string>{"tts_v.mp3"});

    auto req = server_.requests().at(0);
    EXPECT_EQ(req.target, "/api/v3/tts/unidirectional");
    EXPECT_EQ(req.body, json::dump(volcano_request_body(cfg.volcano, "zh_female_vv_uranus_bigtts", "你好")));
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto& [name, value] : req.headers)
        if (name.starts_with("X-Api-") || name == "Content-Type" || name == "Connection") sent.emplace_back(name, value);
    // With default params the resource id sent is "seed-tts-2.0", and the key goes in X-Api-Key.
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{{"X-Api-Key", "vk-1"},
                                                                      {"X-Api-Resource-Id", "seed-tts-2.0"},
                                                                      {"Content-Type", "application/json"},
                                                                      {"Connection", "keep-alive"}}));
}

// A 401 on the X-Api-Key attempt leads to a second request that sends the same key as
// X-Api-Access-Key plus the app id, with no X-Api-Key. Because the speaker starts with "S_", that
// request also uses resource "seed-icl-2.0".
TEST_F(VolcanoSynthesis, TheAppIdAttemptFollowsAFailure) {
    AppConfig cfg;
    cfg.volcano.app_id = "app-7";
    server_.push(FakeResponse::json(401, R"({"message":"invalid key"})"));
    server_.push(FakeResponse::text(200, streamed(tiny_mp3())));
    auto done = synthesize_speech(VoiceSource::Volcano, "S_clone1", "t", out_, cfg);
    ASSERT_TRUE(done) << text_of(done);
    expect_speech_mp3(out_);
    auto reqs = server_.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].header("X-Api-App-Id"), std::nullopt);
    EXPECT_EQ(reqs[1].header("X-Api-App-Id"), "app-7");
    EXPECT_EQ(reqs[1].header("X-Api-Access-Key"), "vk-1");
    EXPECT_EQ(reqs[1].header("X-Api-Key"), std::nullopt);
    EXPECT_EQ(reqs[1].header("X-Api-Resource-Id"), "seed-icl-2.0");
}

TEST_F(VolcanoSynthesis, Failures) {
    const std::string no_end = chunk(tiny_mp3());
    struct Case {
        std::string app_id;
        std::vector<FakeResponse> replies;
        std::string want;
    } cases[] = {
        {"", {FakeResponse::text(500, std::string(400, 'e'))}, "tts: 火山 TTS [新版 X-Api-Key] HTTP 500: " + std::string(300, 'e')},
        {"", {FakeResponse::text(200, no_end)}, "tts: 火山 TTS [新版 X-Api-Key] 未返回音频"},
        {"", {FakeResponse::text(200, R"({"code":45000000,"message":"bad speaker"})")},
         "tts: 火山 TTS [新版 X-Api-Key] [45000000]: bad speaker"},
        {"", {FakeResponse::status_only(429)}, "tts: 火山 TTS [新版 X-Api-Key] HTTP 429: "},
        // The last error recorded stands; an attempt without audio only fills an empty record.
        {"app", {FakeResponse::status_only(403), FakeResponse::text(200, no_end)}, "tts: 火山 TTS [新版 X-Api-Key] HTTP 403: "},
        {"app", {FakeResponse::text(200, no_end), FakeResponse::text(500, "x")}, "tts: 火山 TTS [旧版 App-Id+Access-Key] HTTP 500: x"},
        {"app", {FakeResponse::text(200, no_end), FakeResponse::text(200, no_end)}, "tts: 火山 TTS [新版 X-Api-Key] 未返回音频"},
    };
    for (auto& c : cases) {
        std::size_t before = server_.request_count();
        for (auto& r : c.replies) server_.push(r);
        AppConfig cfg;
        cfg.volcano.app_id = c.app_id;
        EXPECT_EQ(text_of(synthesize_speech(VoiceSource::Volcano, "v", "t", out_, cfg)), c.want);
        // The request count shows a second attempt is made only when app_id is set; the empty
        // folder shows no partial output survives a failure.
        EXPECT_EQ(server_.request_count() - before, c.replies.size()) << c.want;
        EXPECT_TRUE(folder_names(out_.parent_path()).empty());
    }
    // A key of only whitespace is reported as not configured.
    EXPECT_EQ(text_of(volcano_synthesize(" \t", {}, "v", "t", out_)), "tts: 火山引擎 API Key 未配置");
}

// Names include the process id and two numbers, two calls for the same output differ, and the temp
// file sits beside the output, or in "." for a bare filename.
TEST(VolcanoTempNames, ConcurrentSynthesesNeverShareOne) {
    const std::string pid = std::to_string(::getpid());
    auto a = volcano_raw_temp_path("/w/配音/tts_a.mp3");
    auto b = volcano_raw_temp_path("/w/配音/tts_a.mp3");
    EXPECT_EQ(a.parent_path(), "/w/配音");
    EXPECT_TRUE(std::regex_match(a.filename().string(), std::regex("_volcano_raw_" + pid + "_[0-9]+_[0-9]+\\.mp3"))) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(volcano_raw_temp_path("bare.mp3").parent_path(), ".");
}
