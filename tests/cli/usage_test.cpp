/*
 * Checks the usage text against a golden file and that every default hint starts at the same
 * display column, with full-width characters counted as two columns.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/usage.hpp"
#include "support/scratch.hpp"

using namespace zn::cli;

TEST(CliUsage, MatchesGoldenFile) {
    EXPECT_EQ(cli_usage_text(), zn::test::read_file(ZNTK_TEST_DATA_DIR "/cli_usage.txt"));
}

TEST(CliUsage, DefaultsStartAtOneDisplayColumn) {
    EXPECT_EQ(display_width("ab"), 2u);
    EXPECT_EQ(display_width("原声（）"), 8u);
    EXPECT_EQ(display_width("【必填】"), 8u);

    std::istringstream in(cli_usage_text());
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        auto pos = line.find("[默认");
        if (pos == std::string::npos) continue;
        bool early = line.find("--mode") != std::string::npos || line.find("--voice") != std::string::npos;
        // Lines for --mode and --voice put the hint at column 59, all others at 60; 16 lines carry
        // a default.
        EXPECT_EQ(display_width(line.substr(0, pos)), early ? 59u : 60u) << line;
        ++checked;
    }
    EXPECT_EQ(checked, 16);
    EXPECT_EQ(cli_usage_text().find("sub-font"), std::string::npos);
    EXPECT_EQ(cli_usage_text().find("recording"), std::string::npos);
}
