// Overlapping batches for long word lists and their joining at the seams.
#include "deepseek/batching.hpp"

#include <gtest/gtest.h>

namespace zd = zn::deepseek;
using zn::SubLine;
using zn::SubWord;

namespace {

// Word i starts at step·i s and lasts `length` s.
std::vector<SubWord> even_words(std::size_t n, double step, double length) {
    std::vector<SubWord> words;
    for (std::size_t i = 0; i < n; ++i) words.push_back({"w", step * static_cast<double>(i), step * static_cast<double>(i) + length});
    return words;
}

}  // namespace

TEST(BatchWords, RangesOverlapByFifteenSeconds) {
    auto words = even_words(3001, 0.5, 0.4);
    EXPECT_EQ(zd::batch_words(words), (std::vector<zd::BatchRange>{{0, 1500}, {1470, 2970}, {2940, 3001}}));
    EXPECT_EQ(zd::batch_words(even_words(1500, 0.5, 0.4)), (std::vector<zd::BatchRange>{{0, 1500}}));
    EXPECT_EQ(zd::batch_words({}), (std::vector<zd::BatchRange>{{0, 0}}));
    // Words far apart: the next batch still shares the last word.
    EXPECT_EQ(zd::batch_words(even_words(1600, 100.0, 1.0)), (std::vector<zd::BatchRange>{{0, 1500}, {1499, 1600}}));
    // A single endless word: the next batch starts one word later.
    auto words2 = even_words(1501, 0.0, 0.0);
    EXPECT_EQ(zd::batch_words(words2), (std::vector<zd::BatchRange>{{0, 1500}, {1, 1501}}));
}

TEST(MergeBatchLines, FirstSeamOfEvenWordsIsAfterTheFirstSharedWord) {
    // Times exact in binary, so that every gap is exactly the same and the first pair wins.
    auto words = even_words(3001, 0.5, 0.375);
    auto ranges = zd::batch_words(words);
    ASSERT_EQ(ranges, (std::vector<zd::BatchRange>{{0, 1500}, {1470, 2970}, {2940, 3001}}));
    const double seam = words[1470].end + 0.0625;  // 735.4375
    std::vector<std::vector<SubLine>> batches{
        {{"a", 0.0, 1.0}, {"b", 735.0, 735.4}, {"c", seam, 736.0}},
        {{"d", 735.0, 735.4}, {"e", seam, 736.0}, {"f", 1480.0, 1481.0}},
        {{"g", 1490.0, 1491.0}},
    };
    auto merged = zd::merge_batch_lines(batches, words, ranges);
    std::string texts;
    for (const auto& l : merged) texts += l.text;
    // Second seam: the end of word 2940 plus 0.0625 (1470.4375), so "f" of the
    // middle batch gives way to the last batch.
    EXPECT_EQ(texts, "abeg");
}

TEST(MergeBatchLines, OneSecondPauseInTheOverlapDecides) {
    // Words 0..9 each 0.5 s long, 0.1 s apart, except a 1 s pause before word 6.
    std::vector<SubWord> words;
    double t = 0.0;
    for (int i = 0; i < 10; ++i) {
        if (i == 6) t += 0.9;
        words.push_back({"w", t, t + 0.5});
        t += 0.6;
    }
    // The pause lies between words[5].end and words[6].start.
    double pause_mid = words[5].end + (words[6].start - words[5].end) / 2;
    std::vector<zd::BatchRange> ranges{{0, 8}, {3, 10}};
    std::vector<std::vector<SubLine>> batches{
        {{"first-before", words[1].start, 1.0}, {"first-after", words[6].start, 9.0}},
        {{"second-before", words[3].start, 3.0}, {"second-after", words[6].start, 9.0}, {"tail", words[9].start, 9.9}},
    };
    auto merged = zd::merge_batch_lines(batches, words, ranges);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].text, "first-before");
    EXPECT_EQ(merged[1].text, "second-after");
    EXPECT_EQ(merged[2].text, "tail");
    EXPECT_GT(pause_mid, words[3].start);

    // Sharing fewer than two words: the seam is the later batch's first word start.
    std::vector<zd::BatchRange> touching{{0, 5}, {4, 10}};
    auto joined = zd::merge_batch_lines({{{"x", words[3].start, 0}, {"y", words[4].start, 0}},
                                         {{"z", words[4].start, 0}}},
                                        words, touching);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0].text, "x");
    EXPECT_EQ(joined[1].text, "z");
}
