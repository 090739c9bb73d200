#include "pipeline/phase1/qc_apply.hpp"

namespace zn::pipeline {

QcApplied apply_qc_issues(std::vector<SubLine>& lines, const std::vector<QcIssue>& issues) {
    QcApplied out;
    for (const auto& issue : issues) {
        if (issue.index >= lines.size()) continue;
        if (!issue.suggestion) {
            ++out.doubtful;
            continue;
        }
        std::string& text = lines[issue.index].text;
        auto pos = text.find(issue.original);
        if (pos == std::string::npos) continue;
        text.replace(pos, issue.original.size(), *issue.suggestion);
        ++out.fixed;
    }
    return out;
}

}  // namespace zn::pipeline
