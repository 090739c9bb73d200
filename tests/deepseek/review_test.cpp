// Translation into English and proof-reading of finished lines.
#include "deepseek/review.hpp"

#include <gtest/gtest.h>

#include "chat_fixture.hpp"
#include "deepseek/prompts.hpp"

namespace zd = zn::deepseek;
using zn::QcIssue;
using zn::SubLine;
using zn::test::chat_reply;
using zn::test::FakeChatModel;
using zn::test::FakeResponse;

namespace {

// Every line contains "签进去" and runs from i s to i + 0.9 s.
std::vector<SubLine> lines_of(std::size_t n) {
    std::vector<SubLine> lines;
    for (std::size_t i = 0; i < n; ++i)
        lines.push_back({"第" + std::to_string(i) + "句签进去", static_cast<double>(i), static_cast<double>(i) + 0.9});
    return lines;
}

}  // namespace

TEST(Review, VoiceIdsThatNeedEnglish) {
    // Ids beginning "en-" or "English_" in any letter case need English. A bare "en", a shorter
    // prefix and a leading blank do not.
    for (auto id : {"en-US-GuyNeural", "English_radiant_girl", "EN-GB-RyanNeural", "ENGLISH_x"}) EXPECT_TRUE(zd::needs_english_translation(id)) << id;
    for (auto id : {"zh-CN-XiaoxiaoNeural", "e", "", "en", "engl", " en-US"}) EXPECT_FALSE(zd::needs_english_translation(id)) << id;
}

TEST(Review, LimitsFromTheLineCount) {
    // The issue limit is the line count divided by ten, with a floor of 3: 25 gives 3, 399 gives
    // 39, and 0 gives 3.
    EXPECT_EQ(zd::max_qc_issues(25), 3u);
    EXPECT_EQ(zd::max_qc_issues(40), 4u);
    EXPECT_EQ(zd::max_qc_issues(399), 39u);
    EXPECT_EQ(zd::max_qc_issues(0), 3u);
    // For deepseek-chat the review limit is 9 s per line with a floor of 180, so 30 lines give
    // 270.
    EXPECT_EQ(zd::review_time_limit_secs("deepseek-chat", 10), 180u);
    EXPECT_EQ(zd::review_time_limit_secs("deepseek-chat", 30), 270u);
    EXPECT_EQ(zd::review_time_limit_secs("MiniMax-M2.1", 10), 900u);
    // Lines are numbered from 0 and joined by newlines with no trailing newline; an empty text
    // keeps its "[1] " prefix.
    EXPECT_EQ(zd::numbered_lines({{"a", 0, 1}, {"", 1, 2}}), "[0] a\n[1] ");
    EXPECT_EQ(zd::numbered_lines({}), "");
}

TEST(Review, TranslationKeepsTimesAndFallsBackPerLine) {
    FakeChatModel fake;
    fake.server.push(chat_reply("Here you go:\n```json\n{\"translations\": [{\"index\": 0, \"text\": \"Zero\"},"
                                " {\"index\": 2, \"text\": \"\"}, {\"index\": 0, \"text\": \" Zero again \"},"
                                " {\"index\": 9, \"text\": \"nowhere\"}]}\n```"));
    auto lines = lines_of(3);
    auto r = zd::translate_subtitles(fake.provider, lines);
    ASSERT_TRUE(r) << zn::app_error_text(r.error());
    // Index 0 appears twice and the later text wins, untrimmed. Index 1 is absent and keeps its
    // original text. An empty translation is used as given, and index 9 is beyond the lines and
    // ignored. The times are always the original ones.
    EXPECT_EQ(*r, (std::vector<SubLine>{{" Zero again ", 0, 0.9}, {lines[1].text, 1, 1.9}, {"", 2, 2.9}}));

    auto body = nlohmann::json::parse(fake.server.requests().at(0).body);
    EXPECT_EQ(body["max_tokens"], 8192);
    EXPECT_EQ(body["temperature"], 0.1);
    EXPECT_EQ(body["messages"][0]["content"], zd::kTranslateSystemPrompt);
    EXPECT_EQ(body["messages"][1]["content"], zd::fill_placeholders(zd::kTranslateUserPrompt, {zd::numbered_lines(lines)}));

    FakeChatModel empty;
    empty.server.push(chat_reply(R"({"translations": []})"));
    // An empty translation list returns the input lines unchanged.
    EXPECT_EQ(zd::translate_subtitles(empty.provider, lines).value(), lines);
}

TEST(Review, UnreadableRepliesAndChatFailuresArePassedOn) {
    std::string prose(600, 'x');
    prose = "没有 JSON " + prose;
    FakeChatModel fake;
    // The three scripted replies are consumed in order by the three calls below.
    fake.server.push(chat_reply(prose));
    fake.server.push(chat_reply(R"({"findings": []})"));
    fake.server.push(FakeResponse::status_only(502));
    auto lines = lines_of(2);

    auto t = zd::translate_subtitles(fake.provider, lines);
    ASSERT_FALSE(t);
    // The reply is cut to 500 characters, not bytes. The eight-character prefix takes 12 bytes in
    // UTF-8 and is followed by 492 'x'.
    std::string first500 = "没有 JSON " + std::string(500 - 8, 'x');
    EXPECT_EQ(zn::app_error_text(t.error()), "llm: 无法从 DeepSeek 回复中解析 JSON: " + first500);

    auto q = zd::proofread_subtitles(fake.provider, lines);
    ASSERT_FALSE(q);
    // Valid JSON without an "issues" array is still unreadable, and this short reply is quoted in
    // full.
    EXPECT_EQ(zn::app_error_text(q.error()), std::string("llm: 无法从 DeepSeek 回复中解析 JSON: ") + R"({"findings": []})");

    auto failed = zd::proofread_subtitles(fake.provider, lines);
    ASSERT_FALSE(failed);
    EXPECT_EQ(zn::app_error_text(failed.error()),
              "http: HTTP status server error (502 Bad Gateway) for url (" + fake.provider.url + ")");
}

TEST(Review, ProofreadingKeepsTheFirstValidIssuesUpToTheMaximum) {
    FakeChatModel fake;
    fake.server.push(chat_reply(R"(审校结果 {"issues": [
        {"index": 0, "original": "签进去", "suggestion": "填进去"},
        [1, "签进去", "填进去"],
        {"index": 2, "original": "签进去", "suggestion": "填进去", "confidence": 0.9},
        {"index": 3, "original": "签进去", "suggestion": "填进去"},
        {"index": 4, "original": "签进去", "suggestion": "填进去"}]} 完毕)"));
    auto lines = lines_of(25);
    auto r = zd::proofread_subtitles(fake.provider, lines);
    ASSERT_TRUE(r) << zn::app_error_text(r.error());
    ASSERT_EQ(r->size(), 3u);
    EXPECT_EQ((*r)[1], (QcIssue{1, "签进去", "填进去"}));

    auto body = nlohmann::json::parse(fake.server.requests().at(0).body);
    // Proofreading asks for 4096 tokens, against 8192 for translation.
    EXPECT_EQ(body["max_tokens"], 4096);
    EXPECT_EQ(body["messages"][0]["content"], zd::kProofreadSystemPrompt);
    EXPECT_EQ(body["messages"][1]["content"],
              zd::fill_placeholders(zd::kProofreadUserPrompt, {"3", zd::numbered_lines(lines)}));
}

TEST(Review, FilterDropsIssuesThatCannotBeApplied) {
    std::vector<SubLine> lines{{"今天签进去了", 0, 1}, {"Hello World", 1, 2}};
    std::vector<QcIssue> issues{
        {0, "签进去", "签进去"},        // same as the original
        {0, "签进去", "  "},            // blank
        {0, "签进去", std::nullopt},    // none
        {0, "", "x"},                   // empty original
        {0, "填进去", "x"},             // not in the line
        {1, "world", "World!"},         // case matters
        {2, "今天", "明天"},            // beyond the last line
        {0, "签进去", " 签进去 "},      // differs only by blanks: kept
        {1, "World", "world"},
        {0, "今天", "明天"},
    };
    // The issues are read in order with a limit of 2. The two that can be applied fill the limit,
    // so the later valid {0, "今天", "明天"} is also dropped.
    auto kept = zd::filter_qc_issues(issues, lines, 2);
    EXPECT_EQ(kept, (std::vector<QcIssue>{{0, "签进去", " 签进去 "}, {1, "World", "world"}}));
}

TEST(Review, QcRecordsAreStrict) {
    // The suggestion may be missing or null, and blanks around the object are allowed.
    EXPECT_TRUE(zd::parse_qc_result(R"( {"issues": [{"index": 1, "original": "a"}]} )"));
    EXPECT_TRUE(zd::parse_qc_result(R"({"issues": [{"index": 1, "original": "a", "suggestion": null}]})"));
    EXPECT_TRUE(zd::parse_qc_result(R"({"\u0001zn-duplicate-keys": "issues", "issues": []})"));
    // This parser rejects the array form, a fractional or negative index, text after the object, a
    // leading byte-order mark and a repeated "issues" key.
    for (auto bad : {R"({})", R"({"issues": [{"index": -1, "original": "a"}]})",
                     R"({"issues": [{"index": 1.5, "original": "a"}]})", R"({"issues": [{"original": "a"}]})",
                     R"({"issues": [[1, "a"]]})", R"({"issues": []} x)", "\xEF\xBB\xBF{\"issues\": []}",
                     R"({"\u0001zn-duplicate-keys": [1]})", R"({"issues": [], "issues": []})"})
        EXPECT_FALSE(zd::parse_qc_result(bad)) << bad;
}
