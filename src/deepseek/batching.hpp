#pragma once
// Long word lists: sentence building runs on overlapping batches whose lines
// are joined again at a pause inside each overlap.
#include <cstddef>
#include <utility>
#include <vector>

#include "core/records.hpp"

namespace zn::deepseek {

// Batches of at most 1,500 words that overlap by about 15 s: [first, end).
using BatchRange = std::pair<std::size_t, std::size_t>;
std::vector<BatchRange> batch_words(const std::vector<SubWord>& words);

// Joins the per-batch lines at the middle of the widest pause in each overlap.
std::vector<SubLine> merge_batch_lines(const std::vector<std::vector<SubLine>>& batch_lines,
                                       const std::vector<SubWord>& words, const std::vector<BatchRange>& ranges);

}  // namespace zn::deepseek
