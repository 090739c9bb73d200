#include "pipeline/phase1/line_split.hpp"

#include <cmath>

#include "text/utf8.hpp"

namespace zn::pipeline {

namespace {

constexpr std::u32string_view kSplitMarks = U"，、；：,;:";
constexpr std::u32string_view kSentenceEndMarks = U"。！？，、；：.!?,;:";
constexpr double kSnapMargin = 0.05;

// The word boundary nearest to `t` strictly inside (start + margin, end - margin);
// `t` itself when there is none. On equal distance the first boundary found stays.
double snap_to_word_boundary(double t, double start, double end, const std::vector<SubWord>& words) {
    double best = t;
    double best_distance = INFINITY;
    for (const auto& w : words) {
        for (double v : {w.start, w.end}) {
            if (!(start + kSnapMargin < v && v < end - kSnapMargin)) continue;
            double d = std::fabs(v - t);
            if (d < best_distance) {
                best_distance = d;
                best = v;
            }
        }
    }
    return best;
}

}  // namespace

bool is_split_punct(std::u32string_view chars, std::size_t index) {
    return index < chars.size() && kSplitMarks.find(chars[index]) != std::u32string_view::npos;
}

void split_at_punct(const SubLine& line, std::size_t limit, const std::vector<SubWord>& words,
                    std::vector<SubLine>& out) {
    // The rest of the line is the window [pos, end) of its characters; after
    // the first cut it is trimmed at both ends.
    std::u32string chars = text::utf8_decode(line.text);
    const std::u32string_view all(chars);
    std::size_t pos = 0;
    std::size_t end = chars.size();
    double start = line.start;
    bool cut_before = false;
    while (end - pos > limit) {
        const std::size_t n = end - pos;
        // Cut positions (relative to pos): just after a split mark that is not
        // the last character. Take the largest within the limit, else the
        // smallest beyond it.
        std::size_t f = 0;
        for (std::size_t k = 0; k + 1 < n; ++k) {
            if (!is_split_punct(all, pos + k)) continue;
            if (k + 1 <= limit) {
                f = k + 1;
            } else {
                if (f == 0) f = k + 1;
                break;
            }
        }
        if (f == 0) break;

        double t = start + (line.end - start) * static_cast<double>(f) / static_cast<double>(n);
        double cut_time = snap_to_word_boundary(t, start, line.end, words);
        out.push_back({text::utf8_encode(all.substr(pos, f)), start, cut_time});
        pos += f;
        while (pos < end && text::is_unicode_whitespace(chars[pos])) ++pos;
        while (end > pos && text::is_unicode_whitespace(chars[end - 1])) --end;
        start = cut_time;
        cut_before = true;
    }
    // The line itself goes out unchanged when it was never cut.
    out.push_back({cut_before ? text::utf8_encode(all.substr(pos, end - pos)) : line.text, start, line.end});
}

std::vector<SubLine> split_long_lines(const std::vector<SubLine>& lines, std::size_t limit,
                                      const std::vector<SubWord>& words) {
    std::vector<SubLine> out;
    out.reserve(lines.size());
    for (const auto& line : lines) split_at_punct(line, limit, words, out);
    return out;
}

std::string ensure_sentence_end(std::string_view text) {
    std::string trimmed = text::trim_unicode_ws(text);
    if (trimmed.empty()) return trimmed;
    std::u32string chars = text::utf8_decode(trimmed);
    if (kSentenceEndMarks.find(chars.back()) != std::u32string_view::npos) return trimmed;
    return trimmed + "。";
}

}  // namespace zn::pipeline
