// Cutting over-long subtitle lines at punctuation and closing sentences.
#include "pipeline/phase1/line_split.hpp"

#include <gtest/gtest.h>

#include "text/utf8.hpp"

namespace zp = zn::pipeline;
using zn::SubLine;
using zn::SubWord;

namespace {

std::vector<SubLine> split(const SubLine& line, std::size_t limit, const std::vector<SubWord>& words = {}) {
    std::vector<SubLine> out;
    zp::split_at_punct(line, limit, words, out);
    return out;
}

std::size_t chars(const std::string& s) { return zn::text::utf8_scalar_count(s); }

}  // namespace

TEST(LineSplit, CutsAtTheLastMarkWithinTheLimit) {
    // 20 characters, "，" at indices 7 and 15.
    std::string text = "一二三四五六七，九十一二三四五，七八九十";
    ASSERT_EQ(chars(text), 20u);
    auto pieces = split({text, 10.0, 14.0}, 12);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].text, "一二三四五六七，");
    EXPECT_EQ(pieces[1].text, "九十一二三四五，七八九十");
    EXPECT_DOUBLE_EQ(pieces[0].start, 10.0);
    EXPECT_DOUBLE_EQ(pieces[0].end, 11.6);  // 10 + 4 × 8 / 20, no words to snap to
    EXPECT_DOUBLE_EQ(pieces[1].start, 11.6);
    EXPECT_DOUBLE_EQ(pieces[1].end, 14.0);
}

TEST(LineSplit, TableOfLimitsAndMarks) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::vector<std::string> pieces;
    };
    for (const auto& c : std::vector<Case>{
             // Only mark beyond the limit: first piece longer than the limit.
             {"一二三四五六七八九十一二三四、六七八九十", 12, {"一二三四五六七八九十一二三四、", "六七八九十"}},
             // Only mark is the last character: no cut.
             {"一二三四五六七八九十一二三四五六七八九；", 12, {"一二三四五六七八九十一二三四五六七八九；"}},
             // Exactly the limit: no cut.
             {"一二三，五六", 6, {"一二三，五六"}},
             // No mark at all.
             {"一二三四五六七八。九十", 4, {"一二三四五六七八。九十"}},
             // The rest is trimmed and cut again; ASCII marks count too.
             {"ab, cd; ef: gh", 4, {"ab,", "cd;", "ef:", "gh"}},
             {"甲乙：丙丁，戊己", 3, {"甲乙：", "丙丁，", "戊己"}},
         }) {
        auto pieces = split({c.text, 0.0, 10.0}, c.limit);
        std::vector<std::string> texts;
        for (const auto& p : pieces) texts.push_back(p.text);
        EXPECT_EQ(texts, c.pieces) << c.text;
        // Pieces cover the line's time without gaps.
        EXPECT_DOUBLE_EQ(pieces.front().start, 0.0);
        EXPECT_DOUBLE_EQ(pieces.back().end, 10.0);
        for (std::size_t i = 1; i < pieces.size(); ++i) EXPECT_EQ(pieces[i].start, pieces[i - 1].end);
    }
}

TEST(LineSplit, CutTimeSnapsToTheNearestWordBoundaryInsideTheMargin) {
    std::string text = "一二三四五六七，九十一二三四五，七八九十";
    // t = 11.6; boundaries 11.55 (distance 0.05) and 11.62 (0.02).
    std::vector<SubWord> words{{"a", 9.0, 11.55}, {"b", 11.62, 13.0}};
    EXPECT_DOUBLE_EQ(split({text, 10.0, 14.0}, 12, words)[0].end, 11.62);
    // Boundaries exactly 0.05 s inside either end do not qualify; words outside the line
    // are looked at too but never qualify.
    std::vector<SubWord> edge{{"a", 3.0, 10.05}, {"b", 13.95, 20.0}};
    EXPECT_DOUBLE_EQ(split({text, 10.0, 14.0}, 12, edge)[0].end, 11.6);
    // Equal distance: the first boundary found stays.
    std::vector<SubWord> tie{{"a", 11.5, 11.7}};
    EXPECT_DOUBLE_EQ(split({text, 10.0, 14.0}, 12, tie)[0].end, 11.5);
}

TEST(LineSplit, LongLinesAreSplitInOrderAndShortOnesKept) {
    std::vector<SubLine> lines{{"短句。", 0, 1}, {"一二三，四五六，七八九", 1, 4}, {"好", 4, 5}};
    auto out = zp::split_long_lines(lines, 4, {});
    std::vector<std::string> texts;
    for (const auto& l : out) texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"短句。", "一二三，", "四五六，", "七八九", "好"}));
    // A very long line is cut in a loop, not by recursion.
    std::string huge;
    for (int i = 0; i < 50000; ++i) huge += "字，";
    EXPECT_EQ(zp::split_long_lines({{huge, 0, 1000}}, 2, {}).size(), 50000u);
}

TEST(LineSplit, MarksAndSentenceEnds) {
    std::u32string s = U"a，b.c";
    EXPECT_TRUE(zp::is_split_punct(s, 1));
    EXPECT_FALSE(zp::is_split_punct(s, 3));
    EXPECT_FALSE(zp::is_split_punct(s, 9));
    EXPECT_EQ(zp::ensure_sentence_end("  好的 "), "好的。");
    EXPECT_EQ(zp::ensure_sentence_end("好的！"), "好的！");
    EXPECT_EQ(zp::ensure_sentence_end("ok."), "ok.");
    EXPECT_EQ(zp::ensure_sentence_end("等等："), "等等：");
    EXPECT_EQ(zp::ensure_sentence_end(" \u3000 "), "");
}
