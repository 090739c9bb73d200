#pragma once
// Cutting subtitle lines that are too wide for the picture at punctuation
// marks, and closing a sentence with a mark. Lengths count characters
// (Unicode scalar values), never bytes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"

namespace zn::pipeline {

// Whether chars[index] is a mark after which a line may be cut
// (，、；：,;:). Sentence-final marks are not among them.
bool is_split_punct(std::u32string_view chars, std::size_t index);

// Appends the pieces of one line: while it holds more than `limit`
// characters, cut after the last split mark within the limit (or the first
// one beyond it) and divide the time in proportion to the characters, moved
// to the nearest word boundary that keeps 0.05 s from either end. A line
// without a usable mark stays whole. The pieces cover the line's time
// without gaps.
void split_at_punct(const SubLine& line, std::size_t limit, const std::vector<SubWord>& words,
                    std::vector<SubLine>& out);

// Every line replaced by its pieces, in order.
std::vector<SubLine> split_long_lines(const std::vector<SubLine>& lines, std::size_t limit,
                                      const std::vector<SubWord>& words);

// The trimmed text, followed by "。" unless it is empty or already ends with
// a sentence-end mark.
std::string ensure_sentence_end(std::string_view text);

}  // namespace zn::pipeline
