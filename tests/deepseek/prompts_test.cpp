// The texts sent to the chat model are pinned byte for byte.
#include "deepseek/prompts.hpp"

#include <gtest/gtest.h>

#include "support/scratch.hpp"

namespace zd = zn::deepseek;

TEST(Prompts, MatchTheGoldenTexts) {
    // The golden texts are read from the deepseek folder under the test data directory.
    const std::string dir = std::string(ZNTK_TEST_DATA_DIR) + "/deepseek/";
    struct Case {
        const char* file;
        std::string_view text;
    };
    for (const auto& c : {Case{"group_system.txt", zd::kGroupSystemPrompt}, Case{"group_user.txt", zd::kGroupUserPrompt},
                          Case{"translate_system.txt", zd::kTranslateSystemPrompt},
                          Case{"translate_user.txt", zd::kTranslateUserPrompt},
                          Case{"qc_system.txt", zd::kProofreadSystemPrompt},
                          Case{"qc_user.txt", zd::kProofreadUserPrompt}}) {
        std::string golden = zn::test::read_file(dir + c.file);
        // An empty golden file stops that case instead of being compared.
        ASSERT_FALSE(golden.empty()) << c.file;
        EXPECT_EQ(std::string(c.text), golden) << c.file;
    }
    // Shape checks that do not depend on the golden files.
    EXPECT_EQ(std::count(zd::kGroupUserPrompt.begin(), zd::kGroupUserPrompt.end(), '\n'), 46);
    EXPECT_EQ(std::count(zd::kTranslateUserPrompt.begin(), zd::kTranslateUserPrompt.end(), '\n'), 16);
    EXPECT_EQ(std::count(zd::kProofreadUserPrompt.begin(), zd::kProofreadUserPrompt.end(), '\n'), 17);
    // The group user prompt ends with the word-table placeholder, which is why an empty table
    // leaves the request ending in "词表原文：\n".
    EXPECT_TRUE(zd::kGroupUserPrompt.ends_with("词表原文：\n{}"));
}

TEST(Prompts, PlaceholdersAreFilledInOrderAndValuesAreNotRescanned) {
    // A value is inserted as-is, even when it contains "{}".
    EXPECT_EQ(zd::fill_placeholders("a{}b{}c", {"1", "{}"}), "a1b{}c");
    // Only an adjacent "{}" is a placeholder; JSON braces elsewhere in a template survive.
    EXPECT_EQ(zd::fill_placeholders("{\"k\": [\n{}\n]}", {"X"}), "{\"k\": [\nX\n]}");
    // Placeholders left over after the values run out stay literal.
    EXPECT_EQ(zd::fill_placeholders("{}{}", {"only"}), "only{}");
    // The proofreading template takes the maximum issue count first and the numbered lines second.
    std::string qc = zd::fill_placeholders(zd::kProofreadUserPrompt, {"3", "[0] 你好"});
    EXPECT_NE(qc.find("- 最多报 3 条，"), std::string::npos);
    EXPECT_NE(qc.find("输入：\n[0] 你好\n\n输出格式："), std::string::npos);
    EXPECT_NE(qc.find("{\"issues\": ["), std::string::npos);
}
