#pragma once
// Word lists and engine replies as JSON.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"

namespace zn::asr {

// One reply line of the engine.
struct SidecarOut {
    std::vector<SubWord> words;       // absent key: empty
    std::optional<std::string> error; // absent or null: none
};

// A JSON array of words (each {"text","start","end"} or [text, start, end]).
// One whole document; a repeated known key fails. Errors are AppError::Json.
Result<std::vector<SubWord>> parse_sub_words(std::string_view text);

// An engine reply: {"words": [...], "error": ...} or [words, error]; unknown keys skipped.
Result<SidecarOut> parse_sidecar_out(std::string_view text);

// Compact JSON: [{"text":..,"start":..,"end":..},...], numbers in shortest round-trip form.
std::string sub_words_json(const std::vector<SubWord>& words);

}  // namespace zn::asr
