/*
 * Applies proof-reading issues to the lines in place, counting applied suggestions and doubtful
 * issues, and formats the summary shown to the user.
 */
#include "pipeline/phase1/qc_apply.hpp"

#include <fmt/format.h>

namespace zn::pipeline {

QcApplied apply_qc_issues(std::vector<SubLine>& lines, const std::vector<QcIssue>& issues) {
    QcApplied out;
    for (const auto& issue : issues) {
        // Out-of-range issues count as neither fixed nor doubtful.
        if (issue.index >= lines.size()) continue;
        if (!issue.suggestion) {
            ++out.doubtful;
            continue;
        }
        std::string& text = lines[issue.index].text;
        // The search is done in bytes, and later issues see the text as earlier ones left it.
        auto pos = text.find(issue.original);
        if (pos == std::string::npos) continue;
        text.replace(pos, issue.original.size(), *issue.suggestion);
        ++out.fixed;
    }
    return out;
}

std::optional<std::string> qc_applied_line(const QcApplied& applied) {
    if (applied.fixed + applied.doubtful == 0) return std::nullopt;
    return fmt::format("AI 质检：自动修正 {} 处、存疑 {} 处保留原文", applied.fixed, applied.doubtful);
}

}  // namespace zn::pipeline
