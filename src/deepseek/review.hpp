#pragma once
// The two passes over finished subtitle lines: translation into English (for
// English voices) and proof-reading, which points out doubtful words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "deepseek/provider.hpp"
#include "core/error.hpp"
#include "core/records.hpp"

namespace zn::deepseek {

struct QcResult {
    std::vector<QcIssue> issues;
};

struct Translation {
    std::uint64_t index = 0;
    std::string text;
};

struct TranslateResult {
    std::vector<Translation> translations;
};

// True when the voice id, lower-cased, begins with "en-" or "english".
bool needs_english_translation(std::string_view voice_id);

// "[i] text" per line, joined with line feeds.
std::string numbered_lines(const std::vector<SubLine>& lines);

// Time limit of either pass, in seconds: ceil(18 × lines × k), at least 180;
// k = 5.0 for "MiniMax-M…" models, else 0.5.
std::uint64_t review_time_limit_secs(std::string_view model, std::size_t lines);

// The most issues proof-reading reports: lines / 10 when that is 4 or more, else 3.
std::size_t max_qc_issues(std::size_t lines);

// One JSON document as a QcResult ("issues" required).
Result<QcResult> parse_qc_result(std::string_view text);
// A translation reply, read tolerantly; AppError::Llm when no JSON is found.
Result<TranslateResult> parse_translate_result(std::string_view reply);

// The issues that name a real part of their line and a real correction, in
// reply order, at most `maximum`.
std::vector<QcIssue> filter_qc_issues(const std::vector<QcIssue>& issues, const std::vector<SubLine>& lines,
                                      std::size_t maximum);

// One request; each line takes its English text and keeps its times.
Result<std::vector<SubLine>> translate_subtitles(const LlmProvider& provider, const std::vector<SubLine>& lines);

// One request; the filtered findings.
Result<std::vector<QcIssue>> proofread_subtitles(const LlmProvider& provider, const std::vector<SubLine>& lines);

}  // namespace zn::deepseek
