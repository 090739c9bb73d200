#pragma once
// Applying proof-reading suggestions to subtitle lines.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/records.hpp"

namespace zn::pipeline {

struct QcApplied {
    std::size_t fixed = 0;     // suggestions applied
    std::size_t doubtful = 0;  // issues without a suggestion
};

// For each issue in order: an index past the lines is skipped; an issue
// without a suggestion counts as doubtful; otherwise the first occurrence of
// `original` in the (possibly already changed) line becomes the suggestion,
// or the issue is skipped when `original` no longer occurs.
QcApplied apply_qc_issues(std::vector<SubLine>& lines, const std::vector<QcIssue>& issues);

// What the user is told of an automatic application: "AI 质检：自动修正 {fixed}
// 处、存疑 {doubtful} 处保留原文"; none when nothing was fixed or left in doubt.
std::optional<std::string> qc_applied_line(const QcApplied& applied);

}  // namespace zn::pipeline
