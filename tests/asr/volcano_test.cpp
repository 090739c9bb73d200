/*
 * Tests the Volcano flash recognizer against a fake HTTP server whose base URL is set through an
 * environment variable before each test. Each test pushes canned responses for the server to
 * answer with, calls the recognizer and checks both sides. On the way out it checks the request's
 * path, JSON body and header order. On the way back it checks the words, their times in seconds
 * and the error texts. The answer parser, the no-words error snippet and the file-size-dependent
 * timeout are also tested directly, without the server.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "asr/cloud_volcano.hpp"
#include "fakes/http_server.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::asr;
using namespace zn::test;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

class Volcano : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ZNTK_ENDPOINT_VOLCANO", server_.base_url().c_str(), 1);
        // The explicit length of 7 is needed because the bytes contain a zero, where the plain
        // `const char*` constructor would stop. The expected `audio.data` in the request body
        // depends on exactly these seven bytes.
        write_file(mp3_, std::string("\xfb\xef\xbe\xff\xff\xff\x00", 7));
    }
    FakeHttpServer server_;
    std::filesystem::path mp3_ = scratch_dir() / "audio.mp3";
};

// Turns a result into one comparable string, so a failed assertion prints the error text instead
// of a bare false.
std::string text_of(const Result<std::vector<SubWord>>& r) { return r ? "(success)" : app_error_text(r.error()); }

}  // namespace

TEST_F(Volcano, RequestAndAnswer) {
    // The answer has three utterances, and the middle one has no "words" array. It must be skipped
    // without failing the parse.
    server_.push(FakeResponse::json(200, R"({"result":{"utterances":[
        {"words":[{"text":" 你好 ","start_time":0,"end_time":480},{"text":"世界","start_time":480.5,"end_time":900}]},
        {"text":"no words here"},
        {"words":[{"text":"再见","start_time":1000,"end_time":1500}]}]}})"));
    auto r = volcano_flash_recognize(mp3_, "vk-1");
    ASSERT_TRUE(r) << text_of(r);
    // Word text is trimmed (" 你好 " becomes "你好") and times arrive in milliseconds. So 480.5
    // becomes 0.4805 s and 1500 becomes 1.5 s.
    EXPECT_EQ(*r, (std::vector<SubWord>{{"你好", 0.0, 0.48}, {"世界", 0.4805, 0.9}, {"再见", 1.0, 1.5}}));

    auto req = server_.requests().at(0);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/api/v3/auc/bigmodel/recognize/flash");
    EXPECT_EQ(req.body,
              R"({"audio":{"data":"++++////AA==","format":"mp3"},"request":{"model_name":"bigmodel","show_utterances":true},"user":{"uid":"zentrik"}})");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    std::vector<std::string> order;
    for (const auto& [name, value] : req.headers)
        if (name.starts_with("X-Api-")) order.push_back(name);
    // The four X-Api headers must be sent in this fixed order, not just be present.
    EXPECT_EQ(order, (std::vector<std::string>{"X-Api-Key", "X-Api-Resource-Id", "X-Api-Request-Id", "X-Api-Sequence"}));
    EXPECT_EQ(req.header("X-Api-Key"), "vk-1");
    EXPECT_EQ(req.header("X-Api-Resource-Id"), "volc.bigasr.auc");
    EXPECT_EQ(req.header("X-Api-Sequence"), "-1");
    std::string id = req.header("X-Api-Request-Id").value_or("");
    // A 36-character lowercase hex-and-dash id with '4' at index 14 is the shape of a version 4
    // UUID.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
}

TEST_F(Volcano, TransportFailures) {
    // A failure report is read whatever the status.
    server_.push(FakeResponse::json(403, R"({"header":{"code":45000001,"message":"invalid key"}})"));
    // The 403 status does not mask the body: the code and message from its header become the error
    // text.
    EXPECT_EQ(text_of(volcano_flash_recognize(mp3_, "k")), "火山识别失败 code=45000001: invalid key");

    // A body that is no JSON, or one nested deeper than any answer could be.
    server_.push(FakeResponse::text(502, "<html>bad gateway</html>"));
    // 200000 nested brackets go beyond what the decoder accepts. That deep body yields the same
    // decode error as the HTML body above.
    server_.push(FakeResponse::json(200, R"({"result":)" + std::string(200000, '[') + std::string(200000, ']') + "}"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(text_of(volcano_flash_recognize(mp3_, "k")),
                  "http: error decoding response body for url (" + server_.url("/api/v3/auc/bigmodel/recognize/flash") +
                      ")");

    // The response is delayed 2 s while the call allows only 50 ms, so the call ends with an
    // Http-kind timeout instead of waiting.
    server_.push(FakeResponse::json(200, "{}").after(2s));
    auto slow = volcano_flash_recognize(mp3_, "k", 50ms);
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().kind(), AppError::Kind::Http);
    EXPECT_TRUE(slow.error().text().ends_with("operation timed out")) << slow.error().text();

    // An unreadable audio file is reported as an Io error, not an Http one.
    auto missing = volcano_flash_recognize(scratch_dir() / "missing.mp3", "k");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), AppError::Kind::Io);
}

TEST(VolcanoResult, Reading) {
    struct Case {
        const char* answer;
        std::string want;  // error text, or the words as "text@start-end;"
    } cases[] = {
        {R"({"header":{"code":20000003,"message":"silence"},"result":{"utterances":[{"words":[{"text":"a","start_time":0,"end_time":1}]}]}})",
         "火山识别失败 code=20000003: silence"},
        {R"({"header":{"message":"m"}})", "火山识别失败 code=0: m"},
        {R"({"header":{"code":12.5,"message":"m"}})", "火山识别失败 code=0: m"},
        {R"({"header":{"code":18446744073709551615,"message":"m"}})", "火山识别失败 code=0: m"},
        {R"({"header":{"code":-7,"message":"m"}})", "火山识别失败 code=-7: m"},
        {R"({"header":{"message":5},"result":{"utterances":[{"words":[
            {"text":"零","start_time":0,"end_time":0},
            {"text":"缺","end_time":5},
            {"text":"倒","start_time":9,"end_time":8},
            {"text":"  ","start_time":1,"end_time":2},
            {"start_time":1,"end_time":2},
            {"text":"负","start_time":-1,"end_time":2},
            {"text":"串","start_time":"1","end_time":2},
            {"text":" 好\u3000","start_time":2000,"end_time":2500}]}]}})",
         "零@0.0-0.0;好@2.0-2.5;"},
    };
    for (const auto& c : cases) {
        auto r = parse_volcano_result(json::parse(c.answer));
        std::string got;
        if (!r) got = app_error_text(r.error());
        else
            for (const auto& w : *r) got += w.text + "@" + json(w.start).dump() + "-" + json(w.end).dump() + ";";
        EXPECT_EQ(got, c.want) << c.answer;
    }
}

TEST(VolcanoResult, NoWordsShowsTheStartOfTheAnswer) {
    json answer = {{"result", {{"text", std::string(300, 'x')}, {"utterances", json::array({{{"text", "嗯"}}})}}}};
    auto r = parse_volcano_result(answer);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), AppError::Kind::Message);
    // The snippet is the first 200 bytes of the compact dump. The 19-character prefix
    // `{"result":{"text":"` leaves room for 181 x's. "text" comes before "utterances" because the
    // dump orders keys alphabetically.
    std::string snippet = R"({"result":{"text":")" + std::string(200 - 19, 'x');
    EXPECT_EQ(r.error().text(), "火山识别无词级结果（回包片段: " + snippet + "）");
    // An empty answer is shorter than 200 bytes, so the snippet shows it whole as {}.
    EXPECT_EQ(app_error_text(parse_volcano_result(json::object()).error()), "火山识别无词级结果（回包片段: {}）");
}

TEST(VolcanoResult, TimeoutGrowsWithTheFile) {
    EXPECT_EQ(volcano_timeout(0), 600s);
    EXPECT_EQ(volcano_timeout(1'200'000), 600s);
    EXPECT_EQ(volcano_timeout(1'203'999), 600s);
    // The timeout stays at its 600 s floor through 1,203,999 bytes. At 1,204,000 it jumps straight
    // to 602 s, skipping 601.
    EXPECT_EQ(volcano_timeout(1'204'000), 602s);
}
