#pragma once
// Sentence building: the chat model groups timed words into subtitle lines
// (word-index ranges), with retries and a mechanical fall-back when it cannot
// be used. Long word lists are cut into overlapping batches first.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "deepseek/provider.hpp"
#include "core/error.hpp"
#include "core/records.hpp"

namespace zn::deepseek {

struct GroupedSentence {
    std::string text;
    std::int64_t start_idx = 0;  // inclusive word indices
    std::int64_t end_idx = 0;
};

struct GroupResult {
    std::vector<GroupedSentence> sentences;
    std::vector<std::int64_t> deleted_indices;
    std::string reasoning;
};

// Waits between attempts; tests pass a recorder instead of real sleeping.
using Sleeper = std::function<void(std::chrono::seconds)>;
void sleep_for_real(std::chrono::seconds s);

struct GroupOptions {
    Sleeper sleep = sleep_for_real;
    // Replaces the time limit computed from the word count (tests).
    std::optional<std::chrono::milliseconds> time_limit;
};

// Time limit of one sentence-building request, in seconds:
// max(180, ceil(words × k)), k = 5.0 for "MiniMax-M…" models, else 0.5.
std::uint64_t group_time_limit_secs(std::string_view model, std::size_t words);

// "[i] text (s.sss-e.ees)" lines, one per word.
std::string word_table(const std::vector<SubWord>& words);

// The request body of one sentence-building call.
nlohmann::json group_request_body(const LlmProvider& provider, const std::vector<SubWord>& words,
                                  std::size_t max_chars);

// One word list to lines. Never fails: chat failures are retried (time-outs
// after 2 and 4 s, rate limits after 5 and 10 s) and then, like an unreadable
// answer, replaced by mechanical_chunks.
std::vector<SubLine> group_words_llm(const LlmProvider& provider, const std::vector<SubWord>& words,
                                     std::size_t max_chars, const GroupOptions& options = {});

// Lines of 15 words each (the last may be shorter), texts joined without separator.
std::vector<SubLine> mechanical_chunks(const std::vector<SubWord>& words);

// One JSON document as a GroupResult (object or array form).
Result<GroupResult> parse_group_result(std::string_view text);

// Lines from a parsed answer; sentences with an index range outside the
// words are skipped with a warning.
std::vector<SubLine> lines_from_group_result(const GroupResult& result, const std::vector<SubWord>& words);

}  // namespace zn::deepseek
