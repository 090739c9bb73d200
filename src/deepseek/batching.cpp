/*
 * Splits a timed word list into overlapping index ranges, and later stitches the lines built per
 * range back together. Each overlap is cut at its widest pause, so no line is kept twice.
 */
#include "deepseek/batching.hpp"

#include <algorithm>

namespace zn::deepseek {

namespace {

constexpr std::size_t kBatchWords = 1500;
constexpr double kOverlapSecs = 15.0;

// The middle of the widest pause between the words both batches share;
// the batch's first word start when they share fewer than two.
double seam_time(const std::vector<SubWord>& words, std::size_t first, std::size_t overlap_end) {
    // With fewer than two shared words there is no pause to measure; a first index past the end
    // answers 0.
    if (overlap_end <= first + 1) return first < words.size() ? words[first].start : 0.0;
    double seam = words[first].start;
    // Starting below zero lets even overlapping words (negative gaps) set a seam, and equal gaps
    // keep the earlier pause. A word ending at 10.0 s followed by one starting at 10.8 s gives the
    // seam 10.4.
    double best = -1.0;
    for (std::size_t k = first + 1; k < overlap_end; ++k) {
        double gap = words[k].start - words[k - 1].end;
        if (gap > best) {
            best = gap;
            seam = words[k - 1].end + gap / 2;
        }
    }
    return seam;
}

}  // namespace

std::vector<BatchRange> batch_words(const std::vector<SubWord>& words) {
    const std::size_t n = words.size();
    std::vector<BatchRange> ranges;
    std::size_t first = 0;
    for (;;) {
        std::size_t end = std::min(first + kBatchWords, n);
        ranges.emplace_back(first, end);
        if (first + kBatchWords >= n) break;
        std::size_t last = end - 1;
        double cut = words[last].end - kOverlapSecs;
        std::size_t next = end;
        for (std::size_t j = first + 1; j < end; ++j) {
            if (words[j].start >= cut) {
                next = j;
                break;
            }
        }
        // The next batch starts at the first word beginning within 15 s of this batch's last word
        // end. It is clamped so the two batches share at least one word and the start moves
        // forward by at least one; an empty list yields the single range [0, 0).
        first = std::clamp(next, first + 1, last);
    }
    return ranges;
}

std::vector<SubLine> merge_batch_lines(const std::vector<std::vector<SubLine>>& batch_lines,
                                       const std::vector<SubWord>& words, const std::vector<BatchRange>& ranges) {
    std::vector<SubLine> out;
    if (batch_lines.empty()) return out;
    out = batch_lines[0];
    for (std::size_t i = 1; i < batch_lines.size() && i < ranges.size(); ++i) {
        std::size_t first = ranges[i].first;
        std::size_t overlap_end = std::min(words.size(), ranges[i - 1].second);
        double seam = seam_time(words, first, overlap_end);
        // Each side keeps only its lines on its own side of the seam, so a line starting before
        // the seam comes from the earlier batch and no line appears twice.
        std::erase_if(out, [&](const SubLine& l) { return !(l.start < seam); });
        for (const auto& l : batch_lines[i])
            if (l.start >= seam) out.push_back(l);
    }
    return out;
}

}  // namespace zn::deepseek
