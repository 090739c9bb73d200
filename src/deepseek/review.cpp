/*
 * Runs the two model passes over finished subtitle lines: English translation and proof-reading.
 * Each pass numbers the lines as "[i] text", fills its prompt, sends one low-temperature request
 * with a time limit scaled by line count and model, and reads the reply tolerantly through
 * read_reply_record. Translation writes returned texts back by index onto copies of the lines.
 * Proof-reading caps, in both the prompt and the filter, how many issues it keeps.
 */
#include "deepseek/review.hpp"

#include <cmath>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "deepseek/chat.hpp"
#include "deepseek/prompts.hpp"
#include "deepseek/reply_json.hpp"
#include "logging/log.hpp"
#include "text/utf8.hpp"

namespace zn::deepseek {

namespace {

constexpr std::string_view kLog = "zentrik_lib::deepseek";

Result<QcIssue> parse_issue(const json::Document& doc, const nlohmann::json& v) {
    // The array form must have exactly three elements, which is stricter than record_fields, since
    // that accepts shorter arrays.
    if (v.is_array() && v.size() != 3)
        return fail(AppError::Json(fmt::format("invalid length {}, expected struct QcIssue with 3 elements", v.size())));
    auto f = ZN_TRY(record_fields(doc, v, "QcIssue", {"index", "original", "suggestion"}));
    QcIssue issue;
    issue.index = ZN_TRY(required_uint(f[0], "index"));
    issue.original = ZN_TRY(required_string(f[1], "original"));
    issue.suggestion = ZN_TRY(optional_string(f[2], "suggestion"));
    return issue;
}

Result<Translation> parse_translation(const json::Document& doc, const nlohmann::json& v) {
    auto f = ZN_TRY(record_fields(doc, v, "Translation", {"index", "text"}));
    Translation t;
    t.index = ZN_TRY(required_uint(f[0], "index"));
    t.text = ZN_TRY(required_string(f[1], "text"));
    return t;
}

Result<TranslateResult> parse_translate_document(std::string_view text) {
    auto doc = ZN_TRY(json::read_document(text));
    auto f = ZN_TRY(record_fields(doc, doc.value(), "TranslateResult", {"translations"}));
    TranslateResult r;
    // A missing "translations" field yields an empty result, and every line then keeps its text.
    if (f[0]) {
        if (!f[0]->is_array()) return fail(AppError::Json("invalid type, expected a sequence"));
        for (const auto& t : *f[0]) r.translations.push_back(ZN_TRY(parse_translation(doc, t)));
    }
    return r;
}

nlohmann::json review_body(const LlmProvider& provider, int max_tokens, std::string_view system,
                           std::string user) {
    return nlohmann::json{
        {"model", provider.model},
        {"messages", {{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", std::move(user)}}}},
        {"temperature", 0.1},
        {"max_tokens", max_tokens},
    };
}

}  // namespace

bool needs_english_translation(std::string_view voice_id) {
    std::string lower(voice_id);
    // tolower works byte by byte, so only ASCII letters change case.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.starts_with("en-") || lower.starts_with("english");
}

std::string numbered_lines(const std::vector<SubLine>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += fmt::format("[{}] {}", i, lines[i].text);
    }
    return out;
}

std::uint64_t review_time_limit_secs(std::string_view model, std::size_t lines) {
    // Example: 10 lines with a factor of 0.5 gives ceil(90) = 90, raised to the 180 floor; 100
    // lines gives 900.
    double secs = std::ceil(18.0 * static_cast<double>(lines) * chat_time_factor(model));
    return std::max<std::uint64_t>(180, static_cast<std::uint64_t>(secs));
}

// Example: 39 lines gives 3, because 39 / 10 = 3 is below 4; 45 lines gives 4. The limit is never
// below 3.
std::size_t max_qc_issues(std::size_t lines) { return lines / 10 >= 4 ? lines / 10 : 3; }

Result<QcResult> parse_qc_result(std::string_view text) {
    auto doc = ZN_TRY(json::read_document(text));
    auto f = ZN_TRY(record_fields(doc, doc.value(), "QcResult", {"issues"}));
    // Unlike translations, a reply without "issues" is an error rather than an empty result.
    if (!f[0]) return fail(AppError::Json("missing field `issues`"));
    if (!f[0]->is_array()) return fail(AppError::Json("invalid type, expected a sequence"));
    QcResult r;
    for (const auto& i : *f[0]) r.issues.push_back(ZN_TRY(parse_issue(doc, i)));
    return r;
}

Result<TranslateResult> parse_translate_result(std::string_view reply) {
    return read_reply_record(reply, parse_translate_document);
}

std::vector<QcIssue> filter_qc_issues(const std::vector<QcIssue>& issues, const std::vector<SubLine>& lines,
                                      std::size_t maximum) {
    std::vector<QcIssue> kept;
    for (const auto& issue : issues) {
        // maximum counts kept issues, not examined ones, so rejected entries do not use up the
        // limit.
        if (kept.size() >= maximum) break;
        if (issue.original.empty() || issue.index >= lines.size()) continue;
        // The fragment must appear verbatim in its line, so that a later step can locate it.
        if (lines[issue.index].text.find(issue.original) == std::string::npos) continue;
        // A blank suggestion, or one equal to the original, proposes no change.
        if (!issue.suggestion || text::trim_unicode_ws(*issue.suggestion).empty() || *issue.suggestion == issue.original)
            continue;
        kept.push_back(issue);
    }
    return kept;
}

Result<std::vector<SubLine>> translate_subtitles(const LlmProvider& provider, const std::vector<SubLine>& lines) {
    std::string user = fill_placeholders(kTranslateUserPrompt, {numbered_lines(lines)});
    logging::info(kLog, "正在翻译为英文...");
    auto body = review_body(provider, 8192, kTranslateSystemPrompt, std::move(user));
    std::string reply = ZN_TRY(chat_completion(provider, body, review_time_limit_secs(provider.model, lines.size())));
    TranslateResult result = ZN_TRY(parse_translate_result(reply));

    std::map<std::uint64_t, std::string> by_index;
    // A repeated index keeps its last text. Indices with no line are never looked up, and lines
    // missing from the reply keep their original text.
    for (auto& t : result.translations) by_index[t.index] = std::move(t.text);
    std::vector<SubLine> out = lines;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (auto it = by_index.find(i); it != by_index.end()) out[i].text = it->second;
    logging::info(kLog, fmt::format("翻译完成: {} 句", out.size()));
    return out;
}

Result<std::vector<QcIssue>> proofread_subtitles(const LlmProvider& provider, const std::vector<SubLine>& lines) {
    std::size_t maximum = max_qc_issues(lines.size());
    // The same maximum goes into the prompt and into the filter below.
    std::string user = fill_placeholders(kProofreadUserPrompt, {std::to_string(maximum), numbered_lines(lines)});
    logging::info(kLog, "正在进行 AI 质检（第二遍审稿挑疑点）...");
    auto body = review_body(provider, 4096, kProofreadSystemPrompt, std::move(user));
    std::string reply = ZN_TRY(chat_completion(provider, body, review_time_limit_secs(provider.model, lines.size())));
    QcResult result = ZN_TRY(read_reply_record(reply, parse_qc_result));
    std::vector<QcIssue> kept = filter_qc_issues(result.issues, lines, maximum);
    logging::info(kLog, fmt::format("AI 质检完成: {} 处疑点", kept.size()));
    return kept;
}

}  // namespace zn::deepseek
