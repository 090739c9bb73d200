// Sentence building: the request, tolerant reading of the answer, retries
// with waits (recorded, not slept) and the mechanical fall-back.
#include "deepseek/grouping.hpp"

#include <gtest/gtest.h>

#include "chat_fixture.hpp"
#include "deepseek/prompts.hpp"
#include "deepseek/reply_json.hpp"

using namespace std::chrono_literals;
namespace zd = zn::deepseek;
using zn::SubLine;
using zn::SubWord;
using zn::test::chat_reply;
using zn::test::FakeChatModel;
using zn::test::FakeResponse;

namespace {

// Word i is "w<i>", from i s to i + 0.5 s.
std::vector<SubWord> numbered_words(std::size_t n) {
    // Each word lasts 0.5 s and starts 0.5 s after the previous one ends, so a line over words
    // a..b runs from a to b + 0.5 s; for example, words 0..1 give 0.0–1.5.
    std::vector<SubWord> words;
    for (std::size_t i = 0; i < n; ++i)
        words.push_back({"w" + std::to_string(i), static_cast<double>(i), static_cast<double>(i) + 0.5});
    return words;
}

// Options whose sleep hook only records each requested wait, so back-off is checked without real
// sleeping. The lambda captures `this`, so the RecordedWaits must stay in place while the call
// that uses these options runs.
struct RecordedWaits {
    std::vector<std::chrono::seconds> waits;
    zd::GroupOptions options() {
        zd::GroupOptions o;
        o.sleep = [this](std::chrono::seconds s) { waits.push_back(s); };
        return o;
    }
};

// Counts the 'w' characters in each line. Every numbered word holds exactly one 'w' and its digits
// hold none, so the count is the number of words joined into that line.
std::vector<std::size_t> chunk_sizes(const std::vector<SubLine>& lines) {
    std::vector<std::size_t> sizes;
    for (const auto& l : lines) sizes.push_back(static_cast<std::size_t>(std::count(l.text.begin(), l.text.end(), 'w')));
    return sizes;
}

}  // namespace

// On success the model's text is trimmed, and the times come from the first and last word indices:
// word 0 starts at 0.0 and word 2 ends at 1.2.
TEST(GroupWords, RequestCarriesPromptsWordTableAndLimits) {
    FakeChatModel fake;
    std::vector<SubWord> words{{"今天", 0.0, 0.42}, {"我们", 0.5, 0.875}, {"讲", 1.005, 1.2}};
    fake.server.push(chat_reply(R"({"sentences":[{"text":"  今天我们讲。 ","start_idx":0,"end_idx":2}]})"));
    RecordedWaits rec;
    auto lines = zd::group_words_llm(fake.provider, words, 16, rec.options());
    EXPECT_EQ(lines, (std::vector<SubLine>{{"今天我们讲。", 0.0, 1.2}}));

    auto body = nlohmann::json::parse(fake.server.requests().at(0).body);
    EXPECT_EQ(body["model"], "test-model");
    EXPECT_EQ(body["temperature"], 0.1);
    EXPECT_EQ(body["max_tokens"], 8192);
    ASSERT_EQ(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][0]["role"], "system");
    // The system prompt takes the per-line character limit as its only placeholder value.
    EXPECT_EQ(body["messages"][0]["content"], zd::fill_placeholders(zd::kGroupSystemPrompt, {"16"}));
    std::string user = body["messages"][1]["content"];
    // Times are printed with two decimals. 0.875 becomes 0.88, and 1.005, stored just below 1.005
    // as a double, becomes 1.00.
    EXPECT_TRUE(user.ends_with("词表原文：\n[0] 今天 (0.00s-0.42s)\n[1] 我们 (0.50s-0.88s)\n[2] 讲 (1.00s-1.20s)"))
        << user;
    EXPECT_NE(user.find("任何一句字数若超过 16 个字"), std::string::npos);
    EXPECT_NE(user.find("使每句尽量不超过 16 字"), std::string::npos);
    // A first-try success asks for no wait at all.
    EXPECT_TRUE(rec.waits.empty());

    // MiniMax-M2.1 gets 5000 for 1000 words while deepseek-chat gets 500. Small inputs are raised
    // to 180, and 361 words give 181, so half the count is rounded up.
    EXPECT_EQ(zd::group_time_limit_secs("MiniMax-M2.1", 1000), 5000u);
    EXPECT_EQ(zd::group_time_limit_secs("deepseek-chat", 1000), 500u);
    EXPECT_EQ(zd::group_time_limit_secs("deepseek-chat", 100), 180u);
    EXPECT_EQ(zd::group_time_limit_secs("deepseek-chat", 361), 181u);
    // The model named MiniMax-Text gets the ordinary rate, so the longer limit does not follow
    // from the MiniMax prefix alone.
    EXPECT_EQ(zd::group_time_limit_secs("MiniMax-Text", 1000), 500u);
}

TEST(GroupWords, AnswersAreReadTolerantly) {
    // One sentence is in object form and one in array form, and the deleted list repeats an index;
    // the expected line times follow from numbered_words.
    const std::string obj = R"({"sentences":[{"text":"a","start_idx":0,"end_idx":1},["b",2,4]],"deleted_indices":[5,5]})";
    const std::vector<SubLine> from_model{{"a", 0.0, 1.5}, {"b", 2.0, 4.5}};
    struct Case {
        std::string name, reply;
        bool model_lines;
    };
    // The cases marked false fall back to mechanical chunks: two top-level objects, prose only, a
    // fractional index (0.0 counts as one), a field repeated inside a sentence, and 200000 nested
    // brackets. A key that merely looks like the duplicate marker is read as an ordinary key.
    for (const auto& c : std::vector<Case>{
             {"plain", obj, true},
             {"fenced", "好的，结果如下：\n```json\n" + obj + "\n```\n", true},
             {"prose around", "结果是 " + obj + " 以上。", true},
             {"upper-case fence", "```JSON\n" + obj + "\n```", true},
             {"array form", R"([[["a",0,1],["b",2,4]],[5],"r"])", true},
             {"two objects", R"({"sentences":[]} and {"sentences":[]})", false},
             {"garbage", "抱歉，我无法完成。", false},
             {"fractional index", R"({"sentences":[{"text":"a","start_idx":0.0,"end_idx":1}]})", false},
             {"repeated field", R"({"sentences":[{"text":"a","text":"b","start_idx":0,"end_idx":1}]})", false},
             {"marker-like key", R"({"\u0001zn-duplicate-keys":[1],)" + obj.substr(1), true},
             {"marker-like key naming a field", R"({"\u0001zn-duplicate-keys":"sentences",)" + obj.substr(1), true},
             {"deep nesting", R"({"sentences":)" + std::string(200000, '[') + std::string(200000, ']') + "}", false},
         }) {
        FakeChatModel fake;
        fake.server.push(chat_reply(c.reply));
        RecordedWaits rec;
        auto words = numbered_words(31);
        auto lines = zd::group_words_llm(fake.provider, words, 20, rec.options());
        if (c.model_lines) {
            EXPECT_EQ(lines, from_model) << c.name;
        } else {
            // With 31 words, the fall-back chunks hold 15, 15 and 1 words.
            EXPECT_EQ(chunk_sizes(lines), (std::vector<std::size_t>{15, 15, 1})) << c.name;
        }
        EXPECT_EQ(fake.server.request_count(), 1u) << c.name;  // no second request for a bad answer
    }
}

TEST(GroupWords, InvalidRangesAreSkippedAndUnknownKeysIgnored) {
    FakeChatModel fake;
    fake.server.push(chat_reply(R"({"sentences":[
        {"text":"ok","start_idx":1,"end_idx":1},
        {"text":"end beyond","start_idx":0,"end_idx":3},
        {"text":"reversed","start_idx":2,"end_idx":1},
        {"text":"negative","start_idx":-1,"end_idx":0},
        {"start_idx":0},
        {"text":"x","start_idx":0,"end_idx":2,"extra":1}],
        "reasoning":"…","model_notes":[1,2],"model_notes":[3]})"));
    auto lines = zd::group_words_llm(fake.provider, numbered_words(3), 20, {});
    // Only three words exist, so end 3, a reversed range and a negative start are skipped. A
    // record with just start_idx 0 still yields an empty line over word 0. The extra key and the
    // repeated top-level unknown key are ignored.
    EXPECT_EQ(lines, (std::vector<SubLine>{{"ok", 1.0, 1.5}, {"", 0.0, 0.5}, {"x", 0.0, 2.5}}));

    FakeChatModel none;
    none.server.push(chat_reply(R"({"sentences":[{"text":"bad","start_idx":5,"end_idx":6}]})"));
    // When every sentence is out of range, the result is empty rather than the mechanical
    // fall-back.
    EXPECT_TRUE(zd::group_words_llm(none.provider, numbered_words(3), 20, {}).empty());
}

TEST(GroupWords, RateLimitsWaitFiveThenTenSecondsThenFallBack) {
    FakeChatModel fake;
    for (int i = 0; i < 3; ++i) fake.server.push(FakeResponse::json(429, R"({"error":"rate"})"));
    RecordedWaits rec;
    auto lines = zd::group_words_llm(fake.provider, numbered_words(31), 20, rec.options());
    // Status 429 leads to waits of 5 s and then 10 s. The third failure ends the retries without a
    // further wait.
    EXPECT_EQ(rec.waits, (std::vector<std::chrono::seconds>{5s, 10s}));
    EXPECT_EQ(fake.server.request_count(), 3u);
    EXPECT_EQ(chunk_sizes(lines), (std::vector<std::size_t>{15, 15, 1}));
    // Fall-back lines join the words with no separator, and each chunk's times come from its own
    // first and last word.
    EXPECT_EQ(lines[0].text, "w0w1w2w3w4w5w6w7w8w9w10w11w12w13w14");
    EXPECT_EQ(lines[2], (SubLine{"w30", 30.0, 30.5}));
}

TEST(GroupWords, TimeOutsWaitTwoThenFourSecondsThenFallBack) {
    FakeChatModel fake;
    for (int i = 0; i < 3; ++i) fake.server.push(chat_reply("{}").after(500ms));
    RecordedWaits rec;
    auto options = rec.options();
    // Each reply arrives after 500 ms but the limit is 100 ms, so every attempt times out. The
    // recorded requests still number three because the server records a request before it delays
    // the answer.
    options.time_limit = 100ms;
    auto lines = zd::group_words_llm(fake.provider, numbered_words(16), 20, options);
    EXPECT_EQ(rec.waits, (std::vector<std::chrono::seconds>{2s, 4s}));
    EXPECT_EQ(fake.server.request_count(), 3u);
    // Sixteen words split into chunks of 15 and 1.
    EXPECT_EQ(chunk_sizes(lines), (std::vector<std::size_t>{15, 1}));
}

TEST(GroupWords, OtherFailuresStopAtOnceAndRetriesCanSucceed) {
    {
        FakeChatModel fake;
        // A 500 is not retried, so the second scripted reply is never fetched.
        fake.server.push(FakeResponse::json(500, "{}"));
        fake.server.push(chat_reply("{}"));
        RecordedWaits rec;
        auto lines = zd::group_words_llm(fake.provider, numbered_words(5), 20, rec.options());
        EXPECT_EQ(fake.server.request_count(), 1u);
        EXPECT_TRUE(rec.waits.empty());
        EXPECT_EQ(chunk_sizes(lines), (std::vector<std::size_t>{5}));
    }
    {
        FakeChatModel fake;
        // A 429 with no body still counts as a rate limit, and the retry after 5 s succeeds.
        fake.server.push(FakeResponse::status_only(429));
        fake.server.push(chat_reply(R"({"sentences":[{"text":"all","start_idx":0,"end_idx":4}]})"));
        RecordedWaits rec;
        auto lines = zd::group_words_llm(fake.provider, numbered_words(5), 20, rec.options());
        EXPECT_EQ(rec.waits, (std::vector<std::chrono::seconds>{5s}));
        EXPECT_EQ(lines, (std::vector<SubLine>{{"all", 0.0, 4.5}}));
    }
}

TEST(GroupWords, EmptyWordListStillAsksAndFailsToNoLines) {
    FakeChatModel fake;
    fake.server.push(FakeResponse::status_only(400));
    // An empty word list is still sent. After the 400, the mechanical fall-back of no words is no
    // lines.
    EXPECT_TRUE(zd::group_words_llm(fake.provider, {}, 20, {}).empty());
    ASSERT_EQ(fake.server.request_count(), 1u);
    auto body = nlohmann::json::parse(fake.server.requests()[0].body);
    // The word table fills the placeholder after "词表原文：\n" as an empty string.
    EXPECT_TRUE(body["messages"][1]["content"].get<std::string>().ends_with("词表原文：\n"));
    EXPECT_TRUE(zd::mechanical_chunks({}).empty());
}

TEST(ExtractFencedJson, Cases) {
    EXPECT_EQ(zd::extract_fenced_json("a ```json\n {\"x\":1} \n``` b"), "{\"x\":1} \n");
    EXPECT_EQ(zd::extract_fenced_json("```JSON\n{}\n```"), "JSON\n{}\n");
    EXPECT_EQ(zd::extract_fenced_json("```\u3000{}```"), "{}");
    EXPECT_EQ(zd::extract_fenced_json("```json {} "), std::nullopt);
    EXPECT_EQ(zd::extract_fenced_json("no fence"), std::nullopt);
    EXPECT_EQ(zd::extract_fenced_json("```a```b```c```"), "a");
}

// The model deletes fillers and a repetition and rewrites a word. The test accepts its text as
// given and takes the times from the indices only: 1..9 gives 0.42–3.50 and 13..19 gives
// 5.40–7.45.
TEST(GroupWords, RecognisedLectureWordsBecomeTheLinesTheModelDescribes) {
    // Words as the recogniser hands them over: fillers, a repetition and a misheard word.
    std::vector<SubWord> words{
        {"嗯", 0.00, 0.30},     {"今天", 0.42, 0.80},  {"我们", 0.80, 1.10}, {"来", 1.10, 1.25},
        {"讲", 1.25, 1.50},     {"一下", 1.50, 1.80},  {"AI", 1.95, 2.30},   {"辅助", 2.30, 2.70},
        {"视频", 2.70, 3.05},   {"剪辑", 3.05, 3.50},  {"那个", 4.10, 4.40}, {"人工", 4.60, 4.95},
        {"只能", 4.95, 5.30},   {"人工", 5.40, 5.70},  {"只能", 5.70, 6.05}, {"可以", 6.10, 6.40},
        {"帮", 6.40, 6.55},     {"我们", 6.55, 6.80},  {"省", 6.80, 7.00},   {"时间", 7.00, 7.45},
    };
    FakeChatModel fake("deepseek-chat");
    fake.server.push(chat_reply(
        "好的，以下是处理结果：\n```json\n"
        R"({"sentences": [)"
        R"({"text": "今天，我们来讲一下AI辅助视频剪辑。", "start_idx": 1, "end_idx": 9},)"
        R"({"text": "人工智能可以帮我们省时间。", "start_idx": 13, "end_idx": 19}],)"
        R"("deleted_indices": [0, 10, 11, 12],)"
        R"("reasoning": "去掉口头禅“嗯”“那个”，重复的“人工只能”只保留最后一次，并把“只能”改为“智能”。"})"
        "\n```"));
    auto lines = zd::group_words_llm(fake.provider, words, 16, {});
    EXPECT_EQ(lines, (std::vector<SubLine>{{"今天，我们来讲一下AI辅助视频剪辑。", 0.42, 3.50},
                                           {"人工智能可以帮我们省时间。", 5.40, 7.45}}));
    ASSERT_EQ(fake.server.request_count(), 1u);
    auto req = fake.server.requests()[0];
    // The key comes from the fixture's provider and is sent as a bearer token.
    EXPECT_EQ(req.header("Authorization"), "Bearer sk-test");
    auto body = nlohmann::json::parse(req.body);
    std::string user = body["messages"][1]["content"];
    EXPECT_NE(user.find("\n[0] 嗯 (0.00s-0.30s)\n[1] 今天 (0.42s-0.80s)\n"), std::string::npos);
    EXPECT_TRUE(user.ends_with("[19] 时间 (7.00s-7.45s)"));
}

// A key containing a line break stops the call before any request is sent or any wait is asked,
// and the three words fall back to one chunk.
TEST(GroupWords, KeyWithLineBreakIsRefusedBeforeSending) {
    FakeChatModel fake;
    fake.provider.api_key = "sk-test\n";
    fake.server.push(chat_reply("{}"));
    RecordedWaits rec;
    auto lines = zd::group_words_llm(fake.provider, numbered_words(3), 20, rec.options());
    EXPECT_EQ(fake.server.request_count(), 0u);
    EXPECT_TRUE(rec.waits.empty());
    EXPECT_EQ(chunk_sizes(lines), (std::vector<std::size_t>{3}));
}
