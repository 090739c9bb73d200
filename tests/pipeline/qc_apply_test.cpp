/*
 * Checks how quality-check issues are applied to subtitle lines: apply_qc_issues edits the lines
 * in place, replacing each issue's text with its suggestion, and returns counts of fixed and
 * doubtful issues, which qc_applied_line turns into a message.
 */
#include "pipeline/phase1/qc_apply.hpp"

#include <gtest/gtest.h>

using zn::QcIssue;
using zn::SubLine;
using zn::pipeline::apply_qc_issues;
using zn::pipeline::qc_applied_line;

TEST(ApplyQcIssues, ActsIssueByIssue) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<QcIssue> issues;
        std::vector<std::string> after;
        std::size_t fixed, doubtful;
    };
    // An index past the lines is skipped before its missing suggestion is counted, so issue 7 adds
    // nothing to doubtful.
    const Case cases[] = {
        {"first occurrence only", {"我们签进去签进去"}, {{0, "签进去", "填进去"}}, {"我们填进去签进去"}, 1, 0},
        {"later issues see earlier changes",
         {"我们签进去签进去"},
         {{0, "签进去", "填进去"}, {0, "签进去", "放进去"}},
         {"我们填进去放进去"},
         2,
         0},
        {"missing original counts as nothing", {"abc"}, {{0, "xyz", "q"}}, {"abc"}, 0, 0},
        {"index past the lines is skipped", {"abc"}, {{1, "a", "b"}, {7, "a", std::nullopt}}, {"abc"}, 0, 0},
        {"no suggestion is doubtful", {"abc", "def"}, {{1, "e", std::nullopt}, {0, "b", "B"}}, {"aBc", "def"}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SubLine> lines;
        // Only the text matters here; each line gets the span 0 to 1.
        for (const auto& t : c.before) lines.push_back({t, 0, 1});
        auto r = apply_qc_issues(lines, c.issues);
        EXPECT_EQ(r.fixed, c.fixed);
        EXPECT_EQ(r.doubtful, c.doubtful);
        ASSERT_EQ(lines.size(), c.after.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].text, c.after[i]);
    }
}

TEST(ApplyQcIssues, TheUserIsToldOnlyWhenSomethingWasFixedOrLeftInDoubt) {
    // Both counts zero yields no message; one nonzero count is enough to report both.
    EXPECT_EQ(qc_applied_line({0, 0}), std::nullopt);
    EXPECT_EQ(qc_applied_line({1, 0}), "AI 质检：自动修正 1 处、存疑 0 处保留原文");
    EXPECT_EQ(qc_applied_line({0, 2}), "AI 质检：自动修正 0 处、存疑 2 处保留原文");
}
