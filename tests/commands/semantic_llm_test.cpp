// test_semantic_llm against the fake chat server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "commands/config.hpp"
#include "commands/dispatcher.hpp"
#include "config_store/config_json.hpp"
#include "config_store/folders.hpp"
#include "deepseek/chat_fixture.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::commands;
using Json = nlohmann::json;

namespace {

// Each test gets its own fake server. SetUp points the DeepSeek endpoint at it and sets a key
// through environment variables, which stay set for later tests in the same process.
struct ConnectionTest : ::testing::Test {
    test::FakeHttpServer server;

    void SetUp() override {
        ::setenv("ZNTK_ENDPOINT_DEEPSEEK", server.base_url().c_str(), 1);
        ::setenv("DEEPSEEK_API_KEY", "sk-deep", 1);
    }

    // Events go to a sink that is thrown away, so only the answer is checked; an empty base or
    // model is sent as the empty string.
    Answer run(const std::string& provider, const std::string& base = "", const std::string& model = "") {
        test::RecordingSink sink;
        return invoke_and_wait("test_semantic_llm",
                               Json{{"provider", provider}, {"customBase", base}, {"customModel", model}}, sink);
    }
};

// The round trip is shown in seconds with exactly one decimal, so any measured time matches
// \d+\.\d.
const std::regex ok_text(R"(DeepSeek（deepseek-chat）连通正常，往返 \d+\.\ds)");

}  // namespace

TEST_F(ConnectionTest, SendsTheFixedPingAndAnswersTheRoundTrip) {
    server.push(test::chat_reply(R"({"pong": true})"));
    auto a = run("deepseek");
    ASSERT_TRUE(a) << a.error();
    EXPECT_TRUE(std::regex_match(a->get<std::string>(), ok_text)) << a->get<std::string>();

    ASSERT_EQ(server.request_count(), 1u);
    auto req = server.requests()[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/v1/chat/completions");
    EXPECT_EQ(req.header("Authorization"), "Bearer sk-deep");
    // The body is compared byte for byte. Keys are in sorted order, temperature is 0.0 and
    // max_tokens is 50, and the fixed system and user prompts ask for {"pong": true}.
    EXPECT_EQ(req.body,
              R"({"max_tokens":50,"messages":[{"content":"你只输出 JSON，不要解释。","role":"system"},)"
              R"({"content":"请只输出这个 JSON：{\"pong\": true}","role":"user"}],"model":"deepseek-chat",)"
              R"("temperature":0.0})");
}

TEST_F(ConnectionTest, FindsTheAnswerInAFenceOrBetweenWords) {
    // Each reply holds the pong object somewhere: inside a json fence, between words, with blank
    // space around it, or with the key repeated. All of them pass.
    for (std::string reply : {"```json\n{\"pong\": true}\n```", "好的：{\"pong\": true} 完毕", "  {\"pong\":true}\n",
                              "{\"pong\": true, \"pong\": true}"}) {
        SCOPED_TRACE(reply);
        server.push(test::chat_reply(reply));
        auto a = run("no-such-provider");  // tested as DeepSeek
        ASSERT_TRUE(a) << a.error();
        EXPECT_TRUE(std::regex_match(a->get<std::string>(), ok_text));
    }
}

TEST_F(ConnectionTest, RepliesWithoutTheExpectedAnswerFail) {
    std::string long_reply = std::string(600, 'x');
    std::string long_json = "{\"pong\": false, \"pad\": \"" + std::string(200, 'y') + "\"}";
    struct Case {
        std::string reply;
        std::string text;
    };
    // A reply that parses as JSON but is not an object with pong set to true reports a format
    // error quoting the first 120 characters. A reply with no JSON in it reports a parse error
    // quoting the first 500. The last case quotes 300 x's, the two Chinese characters and 198 y's,
    // 500 in all, so the limit counts characters rather than bytes.
    const Case cases[] = {
        {R"({"pong": "true"})", R"(llm: DeepSeek 回包格式异常: {"pong": "true"})"},
        {R"({"pong": 1})", R"(llm: DeepSeek 回包格式异常: {"pong": 1})"},
        {"true", "llm: DeepSeek 回包格式异常: true"},
        {"[{\"pong\": true}]", "llm: DeepSeek 回包格式异常: [{\"pong\": true}]"},
        // The whole reply is JSON: a fenced answer later on is not looked at.
        {"{\"ok\": 1}", "llm: DeepSeek 回包格式异常: {\"ok\": 1}"},
        {"\"```json\\n{\\\"pong\\\": true}\\n```\"", "llm: DeepSeek 回包格式异常: \"```json\\n{\\\"pong\\\": true}\\n```\""},
        {long_json, "llm: DeepSeek 回包格式异常: " + long_json.substr(0, 120)},
        {"连接正常", "llm: 无法从 DeepSeek 回复中解析 JSON: 连接正常"},
        {"} pong {", "llm: 无法从 DeepSeek 回复中解析 JSON: } pong {"},
        {long_reply, "llm: 无法从 DeepSeek 回复中解析 JSON: " + std::string(500, 'x')},
        {std::string(300, 'x') + "汉字" + std::string(300, 'y'),
         "llm: 无法从 DeepSeek 回复中解析 JSON: " + std::string(300, 'x') + "汉字" + std::string(198, 'y')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        server.push(test::chat_reply(c.reply));
        // Each failure is the whole answer text, with the llm: prefix.
        EXPECT_EQ(run("deepseek"), Answer(std::unexpected(c.text)));
    }
}

TEST_F(ConnectionTest, TheCustomEndpointIsNamedInItsFailuresButTheParseTextSaysDeepSeek) {
    ::setenv("CUSTOM_LLM_API_KEY", "sk-custom", 1);
    server.push(test::chat_reply("hello"));
    // Base URL and model are trimmed before use, and a base ending in /v1/ still yields the path
    // /v1/chat/completions. The custom provider takes its key from CUSTOM_LLM_API_KEY, but its
    // parse error still names DeepSeek.
    EXPECT_EQ(run("custom", " " + server.url("/v1/") + " ", " my-model "),
              Answer(std::unexpected("llm: 无法从 DeepSeek 回复中解析 JSON: hello")));
    EXPECT_EQ(server.requests()[0].path, "/v1/chat/completions");
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer sk-custom");
    EXPECT_NE(server.requests()[0].body.find(R"("model":"my-model")"), std::string::npos);

    server.push(test::chat_reply(R"({"pong": null})"));
    // Unlike the parse error, the format error names the custom endpoint.
    EXPECT_EQ(run("custom", server.url("/v1"), "m"), Answer(std::unexpected(R"(llm: 自定义 回包格式异常: {"pong": null})")));

    server.push(test::chat_reply(R"({"pong": true})"));
    auto ok = run("custom", server.url("/v1"), "m");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_TRUE(std::regex_match(ok->get<std::string>(), std::regex(R"(自定义（m）连通正常，往返 \d+\.\ds)")));
}

TEST_F(ConnectionTest, ResolutionAndTransportFailures) {
    std::size_t before = server.request_count();
    // An empty base, or a model that is blank after trimming, is rejected before anything is sent.
    EXPECT_EQ(run("custom", "", "m"),
              Answer(std::unexpected("llm: 自定义语义模型需填 base_url 与模型名（设置 → 语义模型）")));
    EXPECT_EQ(run("custom", "http://x", "  "),
              Answer(std::unexpected("llm: 自定义语义模型需填 base_url 与模型名（设置 → 语义模型）")));
    ::unsetenv("DEEPSEEK_API_KEY");
    // A missing key also fails before sending, so the request count below is unchanged across all
    // three calls.
    EXPECT_EQ(run("deepseek"), Answer(std::unexpected("llm: 缺少 DeepSeek 的 API Key（去「设置 → API Key / 令牌」录入）")));
    EXPECT_EQ(server.request_count(), before) << "nothing was sent";
    ::setenv("DEEPSEEK_API_KEY", "sk-deep", 1);

    // A 500 status is reported as an http error rather than being read as a reply.
    server.push(test::FakeResponse::json(500, R"({"error":"down"})"));
    auto http = run("deepseek");
    ASSERT_FALSE(http);
    EXPECT_TRUE(http.error().starts_with("http: ")) << http.error();

    // A 200 whose first choice has no content gets its own llm error.
    server.push(test::FakeResponse::json(200, R"({"choices":[{"message":{}}]})"));
    EXPECT_EQ(run("deepseek"), Answer(std::unexpected("llm: DeepSeek 响应缺少 choices[0].message.content")));

    // A connection closed without any reply is also an http error.
    server.push(test::FakeResponse::close());
    auto closed = run("deepseek");
    ASSERT_FALSE(closed);
    EXPECT_TRUE(closed.error().starts_with("http: ")) << closed.error();
}

// The provider comes from the arguments, not from the saved config, and the saved file stays the
// same byte for byte after a successful test.
TEST_F(ConnectionTest, TheConfigurationFileIsLeftAsItWas) {
    AppConfig cfg;
    cfg.semantic.provider = "zhipu";
    std::string text = app_config_to_pretty_json(cfg);
    test::write_file(config_path().value(), text);
    server.push(test::chat_reply(R"({"pong": true})"));
    ASSERT_TRUE(run("deepseek"));
    EXPECT_EQ(test::read_file(config_path().value()), text);
}

TEST(ConnectionText, OneDecimalOfTheRoundTrip) {
    // One decimal, rounded: 12.36 becomes 12.4 and 0.04 becomes 0.0, while the tie at 1.25 goes
    // down to 1.2.
    EXPECT_EQ(connection_ok_text("DeepSeek", "deepseek-chat", 1.25f), "DeepSeek（deepseek-chat）连通正常，往返 1.2s");
    EXPECT_EQ(connection_ok_text("智谱GLM", "glm-5.1", 0.04f), "智谱GLM（glm-5.1）连通正常，往返 0.0s");
    EXPECT_EQ(connection_ok_text("x", "y", 12.36f), "x（y）连通正常，往返 12.4s");
}
