/*
 * Tests the MiniMax speech path: mapping reply status codes to messages, hex audio decoding, id
 * conversion, request bodies, base URLs and temporary names, plus synthesis and voice cloning
 * against a fake HTTP server. The Minimax fixture points ZNTK_ENDPOINT_MINIMAX at a fresh fake and
 * sets MINIMAX_API_KEY before each test. A test queues replies with push, which the server answers
 * in order, then checks the recorded requests. The failure tests require an empty output folder
 * and no voice saved to the configuration.
 */
#include <gtest/gtest.h>

#include <limits>
#include <regex>

#include <nlohmann/json.hpp>

#include "config_store/api_keys.hpp"
#include "asr/asr_fixture.hpp"
#include "config_store/store.hpp"
#include "fakes/http_server.hpp"
#include "text/digest.hpp"
#include "tts/minimax.hpp"
#include "tts/minimax_clone.hpp"
#include "tts/synthesize.hpp"
#include "tts/tts_fixture.hpp"

using namespace zn;
using namespace zn::tts;
using namespace zn::test;
using nlohmann::json;

namespace {

// A 200 reply carrying mp3 as hex text in data.audio with a zero status code, the shape synthesis
// decodes.
FakeResponse audio_reply(const std::string& mp3) {
    return FakeResponse::json(
        200, R"({"data":{"audio":")" + text::hex_text(mp3) + R"(","status":2},"base_resp":{"status_code":0,"status_msg":"success"}})");
}

class Minimax : public ::testing::Test {
protected:
    // The output folder is created beforehand, so the failure checks prove synthesis removed its
    // own files rather than never making the folder.
    void SetUp() override {
        ::setenv("ZNTK_ENDPOINT_MINIMAX", server_.base_url().c_str(), 1);
        ::setenv("MINIMAX_API_KEY", "mk-1", 1);
        std::filesystem::create_directories(out_.parent_path());  // the caller's cache folder
    }
    FakeHttpServer server_;
    std::filesystem::path out_ = scratch_dir() / "配音" / "tts_abc.mp3";
};

}  // namespace

// minimax_check_status passes status 0, a missing base_resp, a fractional code and a string code;
// only non-zero integers fail. Codes 1002, 1004, 1008 and 1022 get a fixed reason and hint. Other
// codes get "[code]", then " — msg" only when status_msg is a non-empty string, then a support
// line. The second argument names the operation in the text.
TEST(MinimaxReply, StatusTable) {
    struct Case {
        const char* reply;
        std::string want;  // "" = passes
    } cases[] = {
        {R"({"base_resp":{"status_code":0,"status_msg":"ok"}})", ""},
        {R"({"data":{}})", ""},
        {R"({"base_resp":{"status_code":1002.5}})", ""},
        {R"({"base_resp":{"status_code":"1002"}})", ""},
        {R"({"base_resp":{"status_code":1002,"status_msg":"rate limit exceeded"}})",
         "TTS 语音合成失败\n\n错误码: 1002\n原因: 请求过于频繁\n\n💡 请稍等几秒后再试"},
        {R"({"base_resp":{"status_code":1004,"status_msg":"auth failed"}})",
         "TTS 语音合成失败\n\n错误码: 1004\n原因: API Key 无效\n\n💡 请在「API Key / 令牌」中检查并更新你的 Minimax API Key"},
        {R"({"base_resp":{"status_code":1008}})",
         "TTS 语音合成失败\n\n错误码: 1008\n原因: 账户余额不足\n\n💡 你的 Minimax 账户余额已用完，请前往 platform.minimaxi.com "
         "充值后再使用"},
        {R"({"base_resp":{"status_code":1022}})",
         "TTS 语音合成失败\n\n错误码: 1022\n原因: 声音不存在\n\n💡 克隆声音 ID 无效，请重新上传声音样本"},
        {R"({"base_resp":{"status_code":2013,"status_msg":"invalid params"}})",
         "TTS 语音合成失败 [2013] — invalid params\n\n请联系技术支持"},
        {R"({"base_resp":{"status_code":2013,"status_msg":""}})", "TTS 语音合成失败 [2013]\n\n请联系技术支持"},
        {R"({"base_resp":{"status_code":1007}})", "TTS 语音合成失败 [1007]\n\n请联系技术支持"},
        {R"({"base_resp":{"status_code":-1,"status_msg":7}})", "TTS 语音合成失败 [-1]\n\n请联系技术支持"},
    };
    for (const auto& c : cases) {
        auto r = minimax_check_status(json::parse(c.reply), "TTS 语音合成");
        EXPECT_EQ(r ? "" : r.error().text(), c.want) << c.reply;
        if (!r) {
            EXPECT_EQ(r.error().kind(), AppError::Kind::Tts);
        }
    }
    // The dispatcher retries the rate limit, never a refused key.
    EXPECT_TRUE(is_rate_limited(app_error_text(minimax_check_status(json::parse(cases[4].reply), "x").error())));
    EXPECT_FALSE(is_rate_limited(app_error_text(minimax_check_status(json::parse(cases[5].reply), "x").error())));
}

// Both letter cases decode, and empty hex gives empty bytes. Positions count bytes, so the
// multi-byte character sits at 1, and the whole UTF-8 character is quoted. An apostrophe is shown
// backslash-escaped.
TEST(MinimaxReply, HexAndIds) {
    struct Case {
        std::string hex;
        std::string want;  // bytes, or "!" + error
    } cases[] = {
        {"", ""},
        {"00ffAb", std::string("\x00\xff\xab", 3)},
        {"abc", "!Odd number of digits"},
        {"0g", "!Invalid character 'g' at position 1"},
        {"zz", "!Invalid character 'z' at position 0"},
        {"00'1", "!Invalid character '\\'' at position 2"},
        {"0\xe4\xb8\xad", "!Invalid character '中' at position 1"},
    };
    for (const auto& c : cases) {
        auto r = decode_hex_audio(c.hex);
        EXPECT_EQ(r ? *r : "!" + r.error(), c.want) << c.hex;
    }
    // Strings pass through and numbers become their decimal text, including 2.5. Null and arrays
    // give nullopt, which the clone flow reports as a missing file_id.
    EXPECT_EQ(json_id_to_string(json("f-1")), "f-1");
    EXPECT_EQ(json_id_to_string(json(123456789)), "123456789");
    EXPECT_EQ(json_id_to_string(json(-5)), "-5");
    EXPECT_EQ(json_id_to_string(json(2.5)), "2.5");
    EXPECT_EQ(json_id_to_string(json(nullptr)), std::nullopt);
    EXPECT_EQ(json_id_to_string(json::array()), std::nullopt);
}

// With default parameters the keys come out in this fixed order, pitch is an integer and the voice
// id is JSON-escaped. The loop shows pitch truncates toward zero: 2.9 to 2, -2.9 to -2, -0.5 to 0.
// NaN becomes 0.
TEST(MinimaxRequest, BodyAndBase) {
    MinimaxParams p;
    EXPECT_EQ(minimax_synthesis_body(p, "v\"1", "你好"),
              R"({"model":"speech-2.8-hd","text":"你好","stream":false,"voice_setting":{"voice_id":"v\"1","speed":1.0,"vol":1.0,"pitch":0},"audio_setting":{"sample_rate":32000,"bitrate":128000,"format":"mp3","channel":1},"subtitle_enable":false})");
    for (auto [pitch, sent] : {std::pair{2.9, 2}, {-0.5, 0}, {-2.9, -2}, {std::numeric_limits<double>::quiet_NaN(), 0}}) {
        p.pitch = pitch;
        EXPECT_EQ(json::parse(minimax_synthesis_body(p, "v", "t"))["voice_setting"]["pitch"], sent) << pitch;
    }
    ::setenv("ZNTK_ENDPOINT_MINIMAX", "https://mm.example", 1);
    // A nullopt override uses the environment. An override is stripped of trailing slashes only,
    // so a leading space stays, and one that strips to nothing falls back to the environment.
    EXPECT_EQ(minimax_client("k", {}, std::nullopt).base_url, "https://mm.example");
    EXPECT_EQ(minimax_client("k", {}, "https://tts.example.com/api///").base_url, "https://tts.example.com/api");
    EXPECT_EQ(minimax_client("k", {}, "///").base_url, "https://mm.example");
    EXPECT_EQ(minimax_client("k", {}, " x/").base_url, " x");

    // The raw file is hidden in the same folder: a dot, the stem, .raw., 8 random hex digits,
    // .mp3. Two calls on one path differ, and a path without a file name uses the stem tts.
    auto raw = minimax_raw_temp_path("/w/配音/tts_ab.mp3");
    EXPECT_EQ(raw.parent_path(), "/w/配音");
    EXPECT_TRUE(std::regex_match(raw.filename().string(), std::regex(R"(\.tts_ab\.raw\.[0-9a-f]{8}\.mp3)"))) << raw;
    EXPECT_NE(minimax_raw_temp_path("/w/a.mp3"), minimax_raw_temp_path("/w/a.mp3"));
    EXPECT_TRUE(std::regex_match(minimax_raw_temp_path("/w/").filename().string(),
                                 std::regex(R"(\.tts\.raw\.[0-9a-f]{8}\.mp3)")));
}

// The request must be a POST to /v1/t2a_v2 with the environment key as a bearer token. Its body
// must equal minimax_synthesis_body for the configured parameters, and the folder must end with
// only the final clip.
TEST_F(Minimax, SynthesisThroughTheFakeService) {
    server_.push(audio_reply(tiny_mp3()));
    AppConfig cfg;
    cfg.minimax = {"speech-02-turbo", 1.2, 0.8, 2.9};
    auto done = synthesize_speech(VoiceSource::Minimax, "English_radiant_girl", "Hello there", out_, cfg);
    ASSERT_TRUE(done) << text_of(done);
    expect_speech_mp3(out_);
    EXPECT_EQ(folder_names(out_.parent_path()), std::vector<std::string>{"tts_abc.mp3"});

    auto req = server_.requests().at(0);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/v1/t2a_v2");
    EXPECT_EQ(req.header("Authorization"), "Bearer mk-1");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.body, minimax_synthesis_body(cfg.minimax, "English_radiant_girl", "Hello there"));
}

// A non-JSON error body is cut to its first 300 characters: 6 for <html> plus 294 x. A 429 whose
// JSON has a failing base_resp reports the mapped status instead of the HTTP text. Bad JSON, a
// missing or non-string audio field, and bad hex each have their own text.
TEST_F(Minimax, ReplyFailures) {
    struct Case {
        FakeResponse reply;
        std::string want;
    } cases[] = {
        {FakeResponse::text(502, "<html>" + std::string(400, 'x') + "</html>"),
         "tts: MiniMax HTTP 502: <html>" + std::string(294, 'x')},
        {FakeResponse::json(429, R"({"error":"too many"})"), R"(tts: MiniMax HTTP 429: {"error":"too many"})"},
        {FakeResponse::json(429, R"({"base_resp":{"status_code":1002}})"),
         "tts: TTS 语音合成失败\n\n错误码: 1002\n原因: 请求过于频繁\n\n💡 请稍等几秒后再试"},
        {FakeResponse::text(200, "not json"), "tts: MiniMax 响应非法 JSON: expected ident at line 1 column 1"},
        {FakeResponse::json(200, R"({"base_resp":{"status_code":0}})"), "tts: MiniMax 响应缺少 data.audio"},
        {FakeResponse::json(200, R"({"data":{"audio":12}})"), "tts: MiniMax 响应缺少 data.audio"},
        {FakeResponse::json(200, R"({"data":{"audio":"0g"}})"),
         "tts: MiniMax 音频 hex 解码失败: Invalid character 'g' at position 1"},
        {FakeResponse::json(200, R"({"data":{"audio":"abc"}})"), "tts: MiniMax 音频 hex 解码失败: Odd number of digits"},
    };
    for (auto& c : cases) {
        server_.push(c.reply);
        EXPECT_EQ(text_of(synthesize_speech(VoiceSource::Minimax, "v", "t", out_, AppConfig{})), c.want);
        EXPECT_TRUE(folder_names(out_.parent_path()).empty());
    }

    // An empty audio text: the conversion fails and the raw file goes too.
    server_.push(FakeResponse::json(200, R"({"data":{"audio":""}})"));
    auto empty = synthesize_speech(VoiceSource::Minimax, "v", "t", out_, AppConfig{});
    ASSERT_FALSE(empty);
    // Empty hex decodes without error, so the failure comes from the conversion step, not from
    // reply parsing.
    EXPECT_EQ(empty.error().kind(), AppError::Kind::Ffmpeg);
    EXPECT_TRUE(folder_names(out_.parent_path()).empty());
}

// Cloning first uploads the sample as multipart with purpose voice_clone, then calls voice_clone
// with the returned file_id sent as a string. The new id is clone_ plus 8 hex digits, and the
// voice is saved under the trimmed name with source Minimax, even though the configured source is
// CustomApi.
TEST_F(Minimax, CloneUploadsTheSampleAndRecordsTheVoice) {
    auto sample = scratch_dir() / "samples" / "my \"voice\"\r\n.mp3";
    write_file(sample, std::string("ID3\x00\x01sample", 10));
    server_.push(FakeResponse::json(200, R"({"file":{"file_id":123456789},"base_resp":{"status_code":0}})"));
    server_.push(FakeResponse::json(200, R"({"base_resp":{"status_code":0,"status_msg":"success"}})"));
    AppConfig cfg;
    cfg.voices.source = VoiceSource::CustomApi;
    cfg.custom_api_base = "http://127.0.0.1:1";  // cloning never goes there
    ASSERT_TRUE(save_app_config(cfg));

    auto id = clone_voice_minimax(sample.string(), "  老师的声音 ");
    ASSERT_TRUE(id) << app_error_text(id.error());
    EXPECT_TRUE(std::regex_match(*id, std::regex("clone_[0-9a-f]{8}"))) << *id;

    auto reqs = server_.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target, "/v1/files/upload");
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer mk-1");
    std::string type = reqs[0].header("Content-Type").value_or("");
    std::smatch m;
    // The boundary is ----Boundary followed by a version-4 UUID: the 4 and the 8–b digit are
    // fixed. The captured boundary rebuilds the exact expected body.
    ASSERT_TRUE(std::regex_match(type, m,
                                 std::regex("multipart/form-data; boundary=(----Boundary[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                                            "[89ab][0-9a-f]{3}-[0-9a-f]{12})")))
        << type;
    const std::string b = m[1];
    // The filename percent-encodes the quote, CR and LF so they cannot break the part header. The
    // purpose part carries an empty filename.
    EXPECT_EQ(reqs[0].body, "--" + b +
                                "\r\nContent-Disposition: form-data; name=\"purpose\"; filename=\"\"\r\n"
                                "Content-Type: text/plain\r\n\r\nvoice_clone\r\n--" +
                                b +
                                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"my %22voice%22%0D%0A.mp3\"\r\n"
                                "Content-Type: audio/mpeg\r\n\r\n" +
                                std::string("ID3\x00\x01sample", 10) + "\r\n--" + b + "--\r\n");
    EXPECT_EQ(reqs[1].target, "/v1/voice_clone");
    EXPECT_EQ(reqs[1].header("Content-Type"), "application/json");
    EXPECT_EQ(reqs[1].body, R"({"file_id":"123456789","voice_id":")" + *id + R"("})");

    auto saved = load_app_config().value();
    ASSERT_EQ(saved.voices.custom_voices.size(), 1u);
    EXPECT_EQ(saved.voices.custom_voices[0], (Voice{*id, "老师的声音", VoiceSource::Minimax, false, std::nullopt}));
}

// A blank name stops before any request. A failed upload never reaches voice_clone, which the
// request counts confirm. Each step's status error names its own operation, and no case saves a
// voice.
TEST_F(Minimax, CloneFailures) {
    auto sample = scratch_dir() / "s.mp3";
    write_file(sample, "ID3");
    struct Case {
        std::string name;
        std::vector<FakeResponse> replies;
        std::string want;
        std::size_t requests;
    } cases[] = {
        {" \t ", {}, "tts: 请先给音色起个名字", 0},
        {"n", {FakeResponse::json(200, R"({"file":{"file_id":null}})")}, "tts: MiniMax 上传响应缺少 file.file_id", 1},
        {"n", {FakeResponse::json(200, R"({"base_resp":{"status_code":1004}})")},
         "tts: 上传声音样本失败\n\n错误码: 1004\n原因: API Key 无效\n\n💡 请在「API Key / 令牌」中检查并更新你的 Minimax API Key", 1},
        {"n",
         {FakeResponse::json(200, R"({"file":{"file_id":"f-1"}})"),
          FakeResponse::json(200, R"({"base_resp":{"status_code":2038,"status_msg":"no permission"}})")},
         "tts: 声音克隆失败 [2038] — no permission\n\n请联系技术支持", 2},
        {"n", {FakeResponse::text(500, "boom")}, "tts: MiniMax HTTP 500: boom", 1},
    };
    for (auto& c : cases) {
        // The fake server lives across the loop, so only the difference counts this case's
        // requests.
        std::size_t before = server_.request_count();
        for (auto& r : c.replies) server_.push(r);
        auto id = clone_voice_minimax(sample.string(), c.name);
        EXPECT_EQ(id ? *id : app_error_text(id.error()), c.want);
        EXPECT_EQ(server_.request_count() - before, c.requests) << c.want;
        EXPECT_TRUE(load_app_config().value().voices.custom_voices.empty());
    }
    // The name is checked before the file is read.
    EXPECT_EQ(app_error_text(clone_voice_minimax("/nowhere.mp3", "").error()), "tts: 请先给音色起个名字");
    // With a valid name, a missing sample file fails as an Io error.
    EXPECT_EQ(clone_voice_minimax("/nowhere.mp3", "n").error().kind(), AppError::Kind::Io);
    ::unsetenv("MINIMAX_API_KEY");
    // With the key variable removed and no stored key, cloning fails before contacting the server.
    EXPECT_EQ(app_error_text(clone_voice_minimax(sample.string(), "n").error()),
              "tts: 缺少 MiniMax API Key（export MINIMAX_API_KEY 或在「API Key / 令牌」录入）");
}

// A directory sitting at the temporary config path makes the save fail. The clone still returns
// its id and logs one warning containing it.
TEST_F(Minimax, ACloneWhoseSavingFailsStillAnswersItsId) {
    auto sample = scratch_dir() / "s.mp3";
    write_file(sample, "ID3");
    ASSERT_TRUE(load_app_config());
    // The configuration reads, but its temporary sibling cannot be written.
    std::filesystem::create_directories(data_folder() / "app-config.json.tmp" / "blocker");
    server_.push(FakeResponse::json(200, R"({"file":{"file_id":"f-1"}})"));
    // An empty object passes the status check because it has no base_resp.
    server_.push(FakeResponse::json(200, R"({})"));
    LogCapture logs;
    auto id = clone_voice_minimax(sample.string(), "n");
    ASSERT_TRUE(id) << app_error_text(id.error());
    EXPECT_EQ(logs.count("克隆音色已生成，但保存到配置失败"), 1u) << logs.text();
    EXPECT_NE(logs.text().find(*id), std::string::npos);
}
