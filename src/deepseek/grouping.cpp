/*
 * Builds subtitle lines from timed words with the chat model: the words are numbered in a table,
 * the model answers sentences as word-index ranges, and the ranges are mapped back to times.
 * Failed calls are retried by kind of failure, waiting through an injectable sleeper. When no
 * answer arrives or the answer cannot be parsed, the words are cut into fixed 15-word lines
 * instead, so the caller always gets lines.
 */
#include "deepseek/grouping.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "deepseek/chat.hpp"
#include "deepseek/prompts.hpp"
#include "deepseek/reply_json.hpp"
#include "logging/log.hpp"
#include "text/utf8.hpp"

namespace zn::deepseek {

namespace {

constexpr std::string_view kLog = "zentrik_lib::deepseek";
constexpr int kAttempts = 3;
constexpr std::size_t kChunkWords = 15;

// A field that defaults when missing but must be a string when present.
Result<std::string> string_or_empty(const nlohmann::json* v, std::string_view field) {
    // A missing value answers empty; a present value goes through required_string, so a non-text
    // value fails.
    if (!v) return std::string();
    return required_string(v, field);
}

Result<GroupedSentence> parse_sentence(const json::Document& doc, const nlohmann::json& v) {
    auto f = ZN_TRY(record_fields(doc, v, "GroupedSentence", {"text", "start_idx", "end_idx"}));
    GroupedSentence s;
    s.text = ZN_TRY(string_or_empty(f[0], "text"));
    s.start_idx = ZN_TRY(int_field(f[1], "start_idx", 0));
    s.end_idx = ZN_TRY(int_field(f[2], "end_idx", 0));
    return s;
}

// The failure text without its " for url (...)" part, so that an address that
// happens to hold "429" or "timeout" does not decide how a failure is treated.
std::string without_url(std::string text) {
    auto at = text.find(" for url (");
    auto close = text.rfind(')');
    if (at == std::string::npos || close == std::string::npos || close < at) return text;
    return text.substr(0, at) + text.substr(close + 1);
}

bool is_time_out(std::string text) {
    // Lower-cases ASCII letters only, which is enough for "Timed Out" and "TIMEOUT" to match.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find("timed out") != std::string::npos || text.find("timeout") != std::string::npos ||
           text.find("time out") != std::string::npos;
}

}  // namespace

// Blocks the calling thread for the whole wait.
void sleep_for_real(std::chrono::seconds s) { std::this_thread::sleep_for(s); }

std::uint64_t group_time_limit_secs(std::string_view model, std::size_t words) {
    // For example, 200 words on a 0.5 model give ceil(100) = 100, which is raised to the 180 s
    // floor; 1,500 words on a MiniMax-M model give 7,500 s.
    double secs = std::ceil(static_cast<double>(words) * chat_time_factor(model));
    return std::max<std::uint64_t>(180, static_cast<std::uint64_t>(secs));
}

std::string word_table(const std::vector<SubWord>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Lines are separated by newlines with none after the last; the bracketed index is the one
        // the model answers in start_idx and end_idx.
        if (i) out += '\n';
        out += fmt::format("[{}] {} ({:.2f}s-{:.2f}s)", i, words[i].text, words[i].start, words[i].end);
    }
    return out;
}

nlohmann::json group_request_body(const LlmProvider& provider, const std::vector<SubWord>& words,
                                  std::size_t max_chars) {
    // The system prompt gets the character limit once; the user prompt gets it twice and then the
    // word table, in that placeholder order.
    std::string limit = std::to_string(max_chars);
    std::string table = word_table(words);
    return nlohmann::json{
        {"model", provider.model},
        {"messages",
         {{{"role", "system"}, {"content", fill_placeholders(kGroupSystemPrompt, {limit})}},
          {{"role", "user"}, {"content", fill_placeholders(kGroupUserPrompt, {limit, limit, table})}}}},
        {"temperature", 0.1},
        {"max_tokens", 8192},
    };
}

Result<GroupResult> parse_group_result(std::string_view text) {
    auto doc = ZN_TRY(json::read_document(text));
    auto f = ZN_TRY(record_fields(doc, doc.value(), "GroupResult", {"sentences", "deleted_indices", "reasoning"}));
    GroupResult r;
    // Each of the three fields may be missing and then keeps its default. A present list that is
    // not an array fails the whole parse, as does any bad sentence or index.
    if (f[0]) {
        if (!f[0]->is_array()) return fail(AppError::Json("invalid type, expected a sequence"));
        for (const auto& s : *f[0]) r.sentences.push_back(ZN_TRY(parse_sentence(doc, s)));
    }
    if (f[1]) {
        if (!f[1]->is_array()) return fail(AppError::Json("invalid type, expected a sequence"));
        for (const auto& d : *f[1]) r.deleted_indices.push_back(ZN_TRY(int_field(&d, "deleted_indices", 0)));
    }
    r.reasoning = ZN_TRY(string_or_empty(f[2], "reasoning"));
    return r;
}

std::vector<SubLine> lines_from_group_result(const GroupResult& result, const std::vector<SubWord>& words) {
    std::vector<SubLine> lines;
    auto n = static_cast<std::int64_t>(words.size());
    for (const auto& s : result.sentences) {
        // A range is kept only when 0 <= start_idx <= end_idx < word count; the model's order is
        // kept, and ranges are not checked against each other.
        if (s.start_idx < 0 || s.start_idx > s.end_idx || s.end_idx >= n) {
            logging::warn(kLog, "无效的 idx 范围，跳过",
                          {{"start_idx", std::to_string(s.start_idx)},
                           {"end_idx", std::to_string(s.end_idx)},
                           {"words", std::to_string(words.size())}});
            continue;
        }
        // Times come from the words: start_idx 3 and end_idx 5 give a line from words[3].start to
        // words[5].end. The text is the model's own, trimmed.
        lines.push_back({text::trim_unicode_ws(s.text), words[static_cast<std::size_t>(s.start_idx)].start,
                         words[static_cast<std::size_t>(s.end_idx)].end});
    }
    return lines;
}

std::vector<SubLine> mechanical_chunks(const std::vector<SubWord>& words) {
    std::vector<SubLine> lines;
    for (std::size_t first = 0; first < words.size(); first += kChunkWords) {
        std::size_t end = std::min(first + kChunkWords, words.size());
        // For example, 32 words give lines of 15, 15 and 2 words, and an empty list gives no
        // lines.
        SubLine line{"", words[first].start, words[end - 1].end};
        for (std::size_t i = first; i < end; ++i) line.text += words[i].text;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<SubLine> group_words_llm(const LlmProvider& provider, const std::vector<SubWord>& words,
                                     std::size_t max_chars, const GroupOptions& options) {
    logging::info(kLog, fmt::format("正在调用 {} 进行自然断句+去重...", provider.name));
    nlohmann::json body = group_request_body(provider, words, max_chars);
    std::chrono::milliseconds limit =
        options.time_limit.value_or(std::chrono::seconds(group_time_limit_secs(provider.model, words.size())));
    // The elapsed time logged at the end includes every attempt and every wait.
    auto started = std::chrono::steady_clock::now();

    std::optional<std::string> reply;
    std::string last_failure;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // The time limit applies to each attempt separately.
        auto r = chat_completion(provider, body, limit);
        if (r) {
            reply = std::move(*r);
            break;
        }
        last_failure = app_error_text(r.error());
        // last_failure keeps the full text for the final log; only the judged copy loses its
        // address.
        std::string judged = without_url(last_failure);
        // Time-outs are checked first, so a text matching both kinds waits 2 s and then 4 s. A 429
        // on the third attempt falls to the last branch and ends the loop like any other failure,
        // which is never retried.
        if (is_time_out(judged)) {
            logging::warn(kLog, fmt::format("{} API 超时 (尝试 {}/{})", provider.name, attempt, kAttempts));
            if (attempt == kAttempts) break;
            options.sleep(std::chrono::seconds(2 * attempt));
        } else if (judged.find("429") != std::string::npos && attempt < kAttempts) {
            logging::warn(kLog, fmt::format("DeepSeek API 限流 (尝试 {}/{})", attempt, kAttempts));
            options.sleep(std::chrono::seconds(5 * attempt));
        } else {
            break;
        }
    }
    if (!reply) {
        logging::warn(kLog, "DeepSeek API 调用失败，降级为机械分块（约 15 词一句，字幕质量会下降）",
                      {{"error", last_failure}});
        return mechanical_chunks(words);
    }

    auto parsed = read_reply_record(*reply, parse_group_result);
    if (!parsed) {
        logging::warn(kLog, "DeepSeek 返回无法解析为 JSON，降级为机械分块（字幕质量会下降）",
                      {{"error", app_error_text(parsed.error())}});
        return mechanical_chunks(words);
    }
    std::vector<SubLine> lines = lines_from_group_result(*parsed, words);
    // Deleted indices remove nothing here, because the lines come from the sentence ranges; the
    // set only counts distinct indices for the log.
    std::set<std::int64_t> deleted(parsed->deleted_indices.begin(), parsed->deleted_indices.end());
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    logging::info(kLog, fmt::format("DeepSeek 处理完成（{:.1f} 秒）：{} 词 → {} 句 (删除 {} 个冗余/填塞词)", secs,
                                    words.size(), lines.size(), deleted.size()));
    logging::info(kLog, fmt::format("{} 词 → {} 句, 删除 {} 个词, 理由: {}", words.size(), lines.size(),
                                    deleted.size(), first_chars(parsed->reasoning, 120)));
    return lines;
}

}  // namespace zn::deepseek
