/*
 * Drives the cloud Paraformer recognizer against a fake WebSocket server whose script plays the
 * service's side, with ZNTK_ENDPOINT_DASHSCOPE_WS pointed at it. The fixture's WAV holds three
 * full frames plus one byte, so the upload must arrive as four binary messages, the last one a
 * single byte. The tests check the exact run-task and finish-task texts, the upgrade headers, how
 * result events become timed words, and the error text for each way a session fails, before or
 * after connecting.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "asr/cloud_paraformer.hpp"
#include "fakes/ws_server.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::asr;
using namespace zn::test;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The sentence's begin time is what the tests reuse to send a grown version of the same sentence.
std::string result_event(std::int64_t begin, const json& words) {
    return json{{"header", {{"event", "result-generated"}}},
                {"payload", {{"output", {{"sentence", {{"begin_time", begin}, {"words", words}}}}}}}}
        .dump();
}
const std::string kStarted = R"({"header":{"event":"task-started"}})";
const std::string kFinished = R"({"header":{"event":"task-finished"}})";

// The service's side up to the client's finish-task message.
void start_and_take_audio(WsSession& s) {
    s.receive();  // run-task
    s.send_text(kStarted);
    while (auto m = s.receive())
        if (m->text) break;
}

class Paraformer : public ::testing::Test {
protected:
    void serve(FakeWsServer::Script script) {
        server_ = std::make_unique<FakeWsServer>(std::move(script));
        ::setenv("ZNTK_ENDPOINT_DASHSCOPE_WS", server_->base_url().c_str(), 1);
    }
    Result<std::vector<SubWord>> recognize(std::string_view key = "sk-test", ParaformerLimits limits = {}) {
        return aliyun_paraformer_recognize(wav_, key, limits);
    }
    std::string error_of(const Result<std::vector<SubWord>>& r) { return r ? "(success)" : app_error_text(r.error()); }

    void SetUp() override {
        // Byte i is i*7 cut to a char, so frames differ and the reassembled upload can be compared
        // byte for byte. The extra byte makes the last frame one byte long.
        for (std::size_t i = 0; i < PARAFORMER_FRAME_BYTES * 3 + 1; ++i) audio_.push_back(static_cast<char>(i * 7));
        write_file(wav_, audio_);
    }
    std::filesystem::path wav_ = scratch_dir() / "audio.wav";
    std::string audio_;
    std::unique_ptr<FakeWsServer> server_;
};

}  // namespace

TEST_F(Paraformer, StreamsTheFileAndCollectsSentencesInOrder) {
    serve([](WsSession& s) {
        start_and_take_audio(s);
        // Sent first but begins at 2000 ms, so it comes last in the result, with its surrounding
        // spaces trimmed.
        s.send_text(result_event(2000, json::array({{{"text", " 世界 "}, {"begin_time", 2000}, {"end_time", 2500}}})));
        // None of these fails the session: text that is not JSON, a payload nested 200000 levels
        // deep, a binary frame, an unknown event and a result without a sentence are all passed
        // over.
        s.send_text("not json");
        s.send_text(R"({"header":{"event":"result-generated"},"payload":)" + std::string(200000, '[') +
                    std::string(200000, ']') + "}");
        s.send_binary("\x01\x02");
        s.send_text(R"({"header":{"event":"something-else"}})");
        s.send_text(R"({"header":{"event":"result-generated"},"payload":{"output":{}}})");
        // The same sentence grows; only its last version counts.
        s.send_text(result_event(0, json::array({{{"text", "你"}, {"begin_time", 0}, {"end_time", 300}}})));
        // In the expected result the blank word, the word without text, the one ending before it
        // begins, the one with a fractional begin and the one without an end are all absent. Only
        // 你 and 好 remain, with milliseconds turned into seconds (300 ms becomes 0.3).
        s.send_text(result_event(0, json::array({{{"text", "你"}, {"begin_time", 0}, {"end_time", 300}},
                                                 {{"text", "好"}, {"begin_time", 300}, {"end_time", 600}},
                                                 {{"text", "  "}, {"begin_time", 600}, {"end_time", 700}},
                                                 {{"begin_time", 700}, {"end_time", 800}},
                                                 {{"text", "倒"}, {"begin_time", 1200}, {"end_time", 1180}},
                                                 {{"text", "半"}, {"begin_time", 1200.5}, {"end_time", 1300}},
                                                 {{"text", "缺"}, {"begin_time", 1300}}})));
        s.send_text(kFinished);
        s.wait_client_gone();
    });
    auto r = recognize();
    ASSERT_TRUE(r) << error_of(r);
    EXPECT_EQ(*r, (std::vector<SubWord>{{"你", 0.0, 0.3}, {"好", 0.3, 0.6}, {"世界", 2.0, 2.5}}));

    auto up = server_->upgrades().at(0);
    EXPECT_EQ(up.target, "/api-ws/v1/inference/");
    EXPECT_EQ(up.header("authorization"), "bearer sk-test");
    EXPECT_EQ(up.header("x-dashscope-datainspection"), "enable");

    auto msgs = server_->messages();
    // Run-task, four audio frames and finish-task, in that order.
    ASSERT_EQ(msgs.size(), 6u);
    ASSERT_TRUE(msgs[0].text);
    std::string task_id = json::parse(msgs[0].data)["header"]["task_id"];
    // The task id is 32 lower-case hex digits, and finish-task must carry the same one.
    ASSERT_EQ(task_id.size(), 32u);
    EXPECT_EQ(task_id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // nlohmann objects dump their keys sorted, which is what lets the whole run-task text be
    // compared as one string.
    EXPECT_EQ(msgs[0].data,
              R"({"header":{"action":"run-task","streaming":"duplex","task_id":")" + task_id +
                  R"("},"payload":{"function":"recognition","input":{},"model":"paraformer-realtime-v2",)"
                  R"("parameters":{"format":"wav","language_hints":["zh"],"sample_rate":16000},"task":"asr","task_group":"audio"}})");
    std::string sent;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(msgs[i].text);
        EXPECT_EQ(msgs[i].data.size(), i < 4 ? PARAFORMER_FRAME_BYTES : 1u);
        sent += msgs[i].data;
    }
    EXPECT_EQ(sent, audio_);
    EXPECT_EQ(msgs[5], (WsMessage{true, R"({"header":{"action":"finish-task","streaming":"duplex","task_id":")" +
                                            task_id + R"("},"payload":{"input":{}}})"}));
}

TEST_F(Paraformer, CloseAfterTheLastResultStillAnswers) {
    serve([](WsSession& s) {
        start_and_take_audio(s);
        s.send_text(result_event(0, json::array({{{"text", "好"}, {"begin_time", 0}, {"end_time", 100}}})));
        // A close without task-finished after a result still returns the words gathered so far.
        s.close();
    });
    auto r = recognize();
    ASSERT_TRUE(r) << error_of(r);
    EXPECT_EQ(*r, (std::vector<SubWord>{{"好", 0.0, 0.1}}));
}

TEST_F(Paraformer, KeyThatIsNoHeaderValueIsLeftOut) {
    serve([](WsSession& s) {
        start_and_take_audio(s);
        s.send_text(result_event(0, json::array({{{"text", "a"}, {"begin_time", 0}, {"end_time", 1}}})));
        s.send_text(kFinished);
    });
    // A key with a newline cannot be a header value, so the upgrade goes out without authorization
    // and recognition still succeeds.
    ASSERT_TRUE(recognize("bad\nkey"));
    EXPECT_EQ(server_->upgrades().at(0).header("authorization"), std::nullopt);
}

TEST_F(Paraformer, Failures) {
    // A limit is short only where the service goes silent on purpose; where it
    // answers, no pause of a busy machine comes near the limit.
    static constexpr ParaformerLimits answering{.connect = 5s, .start = 30s, .collect = 30s};
    // Only the limit of the phase in which the script stays silent is cut to 100 ms.
    static constexpr ParaformerLimits silent_at_start{.connect = 5s, .start = 100ms, .collect = 30s};
    static constexpr ParaformerLimits silent_while_collecting{.connect = 5s, .start = 30s, .collect = 100ms};
    struct Case {
        const char* name;
        FakeWsServer::Script script;
        std::string error;
        ParaformerLimits limits = answering;
    } cases[] = {
        {"refused upgrade", [](WsSession& s) { s.reject(401); }, "asr: 连接 DashScope 失败: HTTP error: 401 Unauthorized"},
        {"failed start",
         [](WsSession& s) {
             s.receive();
             s.send_text(R"({"header":{"event":"task-failed","error_message":"Invalid API-key"}})");
             s.wait_client_gone();
         },
         "asr: DashScope 启动失败: Invalid API-key"},
        {"failed start without message",
         [](WsSession& s) {
             s.receive();
             // A non-string error_message is reported with the fixed unknown word.
             s.send_text(R"({"header":{"event":"task-failed","error_message":7}})");
             s.wait_client_gone();
         },
         "asr: DashScope 启动失败: 未知"},
        {"closed before start",
         [](WsSession& s) {
             s.receive();
             // An unknown event does not count as started, so the close is a disconnect before
             // start.
             s.send_text(R"({"header":{"event":"other"}})");
             s.close();
         },
         "asr: DashScope 在 task-started 前断开"},
        {"silent before start", [](WsSession& s) { s.wait_client_gone(); }, "asr: DashScope 启动超时（>30s）",
         silent_at_start},
        {"failed while collecting",
         [](WsSession& s) {
             start_and_take_audio(s);
             s.send_text(result_event(0, json::array({{{"text", "a"}, {"begin_time", 0}, {"end_time", 1}}})));
             s.send_text(R"({"header":{"event":"task-failed","error_message":"quota"}})");
             s.wait_client_gone();
         },
         "asr: 阿里云 Paraformer 识别失败: quota"},
        {"silent while collecting",
         [](WsSession& s) {
             s.receive();
             s.send_text(kStarted);
             s.wait_client_gone();
         },
         "asr: DashScope 长时间无响应（>300s），已中止", silent_while_collecting},
        {"no words",
         [](WsSession& s) {
             start_and_take_audio(s);
             s.send_text(result_event(0, json::array()));
             s.send_text(kFinished);
         },
         "asr: 阿里云云端识别无词级结果（音频静音/过短，或 key 无该模型权限）"},
    };
    // Each case gets a fresh server. The reset ends the finished script before the next serve
    // points the endpoint elsewhere.
    for (auto& c : cases) {
        serve(c.script);
        EXPECT_EQ(error_of(recognize("sk-test", c.limits)), c.error) << c.name;
        server_.reset();
    }
}

TEST_F(Paraformer, BrokenFrameWhileCollectingIsAReadError) {
    serve([](WsSession& s) {
        start_and_take_audio(s);
        // 0x83 is a final frame with opcode 3 and no payload, which the client reports as a read
        // error and not as a service failure.
        s.send_raw(std::string("\x83\x00", 2));  // reserved opcode
        s.wait_client_gone();
    });
    auto r = recognize();
    ASSERT_FALSE(r);
    EXPECT_TRUE(app_error_text(r.error()).starts_with("asr: DashScope WS 读取错误: ")) << app_error_text(r.error());
}

TEST_F(Paraformer, FailuresBeforeTheConnection) {
    serve([](WsSession& s) { s.wait_client_gone(); });
    // A key of only blanks fails before any connection is tried.
    EXPECT_EQ(error_of(recognize(" \t ")),
              "asr: 阿里云云端识别需要百炼 API Key（到「设置 → 识别设置 / API Key / 令牌」配置阿里云 key）");
    wav_ = scratch_dir() / "missing.wav";
    auto missing = recognize();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), AppError::Kind::Io);
    // Neither the blank key nor the missing file reached the server.
    EXPECT_TRUE(server_->upgrades().empty());

    wav_ = scratch_dir() / "audio.wav";
    ::setenv("ZNTK_ENDPOINT_DASHSCOPE_WS", "http://127.0.0.1:1", 1);
    // An http scheme is rejected while the request is built, and the message shows the inference
    // path appended to the endpoint.
    EXPECT_EQ(error_of(recognize()), "asr: 构造 DashScope WS 请求失败: invalid url: http://127.0.0.1:1/api-ws/v1/inference/");
}
