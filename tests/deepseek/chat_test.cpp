// One chat-completions request against the fake server: the exact bytes sent,
// the provider adjustments, and how each kind of reply ends.
#include "deepseek/chat.hpp"

#include <gtest/gtest.h>

#include "chat_fixture.hpp"

using namespace std::chrono_literals;
namespace zd = zn::deepseek;
using zn::test::chat_reply;
using zn::test::FakeChatModel;
using zn::test::FakeResponse;

namespace {

// The request body shared by the tests: two messages, a fixed temperature and max_tokens of 8192.
nlohmann::json simple_body(const std::string& model) {
    return nlohmann::json{{"model", model},
                          {"messages", {{{"role", "system"}, {"content", "s"}}, {{"role", "user"}, {"content", "u"}}}},
                          {"temperature", 0.1},
                          {"max_tokens", 8192}};
}

}  // namespace

// The body is sent compact with keys sorted, with the provider key as a Bearer token, and the
// first choice's content comes back unchanged, spaces and newline included.
TEST(ChatCompletion, SendsSortedCompactBodyWithBearerKeyAndAnswersTheFirstChoice) {
    FakeChatModel fake;
    fake.server.push(chat_reply(" 你好\n"));
    auto body = simple_body(fake.provider.model);
    auto r = zd::chat_completion(fake.provider, body, std::uint64_t{30});
    ASSERT_TRUE(r) << zn::app_error_text(r.error());
    EXPECT_EQ(*r, " 你好\n");

    auto reqs = fake.server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/v1/chat/completions");
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer sk-test");
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
    EXPECT_EQ(reqs[0].body,
              R"({"max_tokens":8192,"messages":[{"content":"s","role":"system"},{"content":"u","role":"user"}],)"
              R"("model":"test-model","temperature":0.1})");
    EXPECT_EQ(body, simple_body("test-model"));  // the caller's body is not changed
}

TEST(ChatCompletion, ProviderAdjustmentsOfTheBody) {
    const nlohmann::json thinking_off{{"type", "disabled"}};
    struct Case {
        std::string url, model;
        nlohmann::json max_tokens;
        bool thinking;
        nlohmann::json expected_max;
    };
    // The first and third cases get thinking replaced by {"type":"disabled"} while the second and
    // fourth keep the caller's value, so the choice depends on both URL and model. In the fifth to
    // ninth cases max_tokens is raised to 49152: 60000 is kept, but a negative, fractional or
    // non-numeric value is replaced. The last two model names on the same host keep 8192.
    for (const auto& c : std::vector<Case>{
             {"https://open.bigmodel.cn/api/paas/v4/chat/completions", "glm-5.1", 8192, true, 8192},
             {"https://llm.example/v1/chat/completions", "glm-5.1", 8192, false, 8192},
             {"https://llm.example/v1/chat/completions", "mimo-v2.5-pro", 8192, true, 8192},
             {"https://open.bigmodel.cn/api/paas/v4/chat/completions", "glm-4", 8192, false, 8192},
             {"https://api.minimaxi.com/x", "MiniMax-M2.1", 8192, false, 49152},
             {"https://api.minimaxi.com/x", "MiniMax-M2.1", 60000, false, 60000},
             {"https://api.minimaxi.com/x", "MiniMax-M2.1", -5, false, 49152},
             {"https://api.minimaxi.com/x", "MiniMax-M2.1", 50000.5, false, 49152},
             {"https://api.minimaxi.com/x", "MiniMax-M2.1", "lots", false, 49152},
             {"https://api.minimaxi.com/x", "MiniMax-Text-01", 8192, false, 8192},
             {"https://api.minimaxi.com/x", "minimax-m2", 8192, false, 8192},
         }) {
        zd::LlmProvider p{"n", c.url, c.model, "k"};
        auto body = simple_body(c.model);
        body["max_tokens"] = c.max_tokens;
        body["thinking"] = "caller's";
        auto out = zd::adjust_chat_body(p, body);
        EXPECT_EQ(out["max_tokens"], c.expected_max) << c.model << " " << c.max_tokens;
        EXPECT_EQ(out["thinking"], c.thinking ? thinking_off : nlohmann::json("caller's")) << c.url << c.model;
    }
    // Parsed (unsigned) numbers are judged like built ones.
    zd::LlmProvider mm{"n", "u", "MiniMax-M1", "k"};
    // A parsed 70000 is an unsigned number and is kept like a built one. A missing max_tokens is
    // set to 49152.
    EXPECT_EQ(zd::adjust_chat_body(mm, nlohmann::json::parse(R"({"max_tokens":70000})"))["max_tokens"], 70000);
    EXPECT_EQ(zd::adjust_chat_body(mm, nlohmann::json::object())["max_tokens"], 49152);
}

TEST(ChatCompletion, AdjustedBodyGoesOverTheWireInKeyOrder) {
    FakeChatModel fake("mimo-v2");
    fake.server.push(chat_reply("ok"));
    ASSERT_TRUE(zd::chat_completion(fake.provider, simple_body("mimo-v2"), std::uint64_t{30}));
    // The added thinking member sorts last on the wire.
    EXPECT_EQ(fake.server.requests().at(0).body,
              R"({"max_tokens":8192,"messages":[{"content":"s","role":"system"},{"content":"u","role":"user"}],)"
              R"("model":"mimo-v2","temperature":0.1,"thinking":{"type":"disabled"}})");
}

TEST(ChatCompletion, RepliesAndTheirFailures) {
    FakeChatModel fake;
    const std::string url = fake.provider.url;
    const std::string missing = "llm: 自定义 响应缺少 choices[0].message.content";
    const std::string undecodable = "http: error decoding response body for url (" + url + ")";
    struct Case {
        FakeResponse reply;
        bool ok;
        std::string text;  // the answer, or the error's display text
    };
    // Missing content, a null content or empty choices give the "missing" error. A malformed
    // shape, duplicate keys, excessive nesting, an overflowing number, trailing text or a non-JSON
    // body give the decoding error. A choice that is an array is read by position.
    std::vector<Case> cases{
        {FakeResponse::json(200, R"({"choices":[{"message":{"content":""}}]})"), true, ""},
        {FakeResponse::json(200, "\n  {\"choices\":[[{\"content\":\"arr\"}]]}  \n"), true, "arr"},
        {FakeResponse::json(200, R"({"choices":[]})"), false, missing},
        {FakeResponse::json(200, R"({"choices":[{"message":{"content":null}}]})"), false, missing},
        {FakeResponse::json(200, R"({"choices":[{"message":{}}]})"), false, missing},
        {FakeResponse::json(200, R"({"object":"chat"})"), false, undecodable},
        {FakeResponse::json(200, R"({"choices":[{}]})"), false, undecodable},
        {FakeResponse::json(200, R"({"choices":[],"choices":[]})"), false, undecodable},
        // A member named like an internal marker is an ordinary unknown key.
        {FakeResponse::json(200, R"({"\u0001zn-duplicate-keys":[1]})"), false, undecodable},
        {FakeResponse::json(200, R"({"\u0001zn-duplicate-keys":"choices","choices":[{"message":{"content":"m"}}]})"),
         true, "m"},
        {FakeResponse::json(200, R"({"choices":)" + std::string(200000, '[') + std::string(200000, ']') + "}"), false,
         undecodable},
        {FakeResponse::json(200, R"({"choices":[{"message":{"content":"x","n":1e99999999999999999999}}]})"), false,
         undecodable},
        {FakeResponse::json(200, R"({"choices":[]} trailing)"), false, undecodable},
        {FakeResponse::text(200, "<html>busy</html>"), false, undecodable},
        {FakeResponse::json(429, R"({"error":"slow down"})"), false,
         "http: HTTP status client error (429 Too Many Requests) for url (" + url + ")"},
        {FakeResponse::json(500, "{}"), false,
         "http: HTTP status server error (500 Internal Server Error) for url (" + url + ")"},
        {FakeResponse::close(), false, "http: error sending request for url (" + url + ")"},
    };
    // All replies are queued first, and each request in the loop below takes the next one in
    // order.
    for (auto& c : cases) fake.server.push(c.reply);
    for (const auto& c : cases) {
        auto r = zd::chat_completion(fake.provider, simple_body("m"), std::uint64_t{30});
        if (c.ok) {
            ASSERT_TRUE(r) << zn::app_error_text(r.error());
            EXPECT_EQ(*r, c.text);
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(zn::app_error_text(r.error()), c.text);
        }
    }
}

TEST(ChatCompletion, RunningOutOfTimeGivesTheTimedOutText) {
    FakeChatModel fake;
    // The reply arrives after 1.3 s, past the 1-second timeout passed below.
    fake.server.push(chat_reply("late").after(1300ms));
    auto r = zd::chat_completion(fake.provider, simple_body("m"), std::uint64_t{1});
    ASSERT_FALSE(r);
    EXPECT_EQ(zn::app_error_text(r.error()),
              "http: error sending request for url (" + fake.provider.url + "): operation timed out");
}
