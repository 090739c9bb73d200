/*
 * Helpers the render plan uses: clamping gap speeds, the subtitle width in characters, the number
 * of renders run at once, a short style fingerprint, splitting subtitle lines too wide for the
 * picture, and placing each visible line on the output timeline.
 */
#include "pipeline/plan/render_plan.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "config_store/config_json.hpp"
#include "pipeline/phase1/line_split.hpp"
#include "pipeline/work/work_folder.hpp"
#include "text/utf8.hpp"

namespace zn::pipeline {

double clamp_gap_speed(double speed) {
    // Non-finite or non-positive speeds become 1, then all are held within 0.1 to 99.
    double s = (std::isfinite(speed) && speed > 0.0) ? speed : 1.0;
    return std::clamp(s, 0.1, 99.0);
}

std::uint32_t subtitle_max_chars(std::uint32_t video_width, std::uint32_t font_size) {
    // Example: width 1920, font 48 gives 1536 / 48 = 32 characters; a zero font size counts as 1,
    // and fewer than 8 becomes 8.
    double q = static_cast<double>(video_width) * 0.8 / static_cast<double>(std::max<std::uint32_t>(font_size, 1));
    // NaN, non-positive and huge quotients are handled before the cast to uint32_t, which would
    // otherwise be undefined.
    std::uint32_t n = (std::isnan(q) || q <= 0.0) ? 0u : static_cast<std::uint32_t>(std::min(q, 4294967295.0));
    return std::max<std::uint32_t>(8, n);
}

std::size_t render_concurrency(std::optional<unsigned> processors) {
    std::size_t n = processors.value_or(4);
    // Half the processors, held within 2 and 4: 16 gives 4, 2 gives 2, unknown counts as 4 and
    // gives 2.
    return std::min<std::size_t>(4, std::max<std::size_t>(2, n / 2));
}

std::size_t render_concurrency() {
    unsigned n = std::thread::hardware_concurrency();
    return render_concurrency(n == 0 ? std::nullopt : std::optional<unsigned>(n));
}

std::string style_fingerprint(const SubStyle& style) {
    // First 8 hex digits of the md5 of the style's JSON, so any field written to that JSON changes
    // it.
    return md5_hex(write_sub_style_json(style)).substr(0, 8);
}

std::vector<PlanSegment> split_wide_lines(const std::vector<PlanSegment>& entries, std::uint32_t max_chars,
                                          const std::vector<SubWord>& words) {
    std::vector<PlanSegment> out;
    out.reserve(entries.size());
    for (const auto& e : entries) {
        // Gaps, textless rows and lines within max_chars Unicode scalars pass through unchanged.
        if (e.is_gap || !e.text || text::utf8_scalar_count(*e.text) <= max_chars) {
            out.push_back(e);
            continue;
        }
        std::vector<SubLine> pieces;
        split_at_punct(SubLine{*e.text, e.start, e.end}, max_chars, words, pieces);
        for (auto& p : pieces)
            out.push_back({ensure_sentence_end(p.text), p.start, p.end, 0.0, false, e.muted, e.ai_muted, e.sub_hidden});
    }
    return out;
}

std::vector<SubLine> output_subtitle_lines(const std::vector<PlanSegment>& entries) {
    std::vector<SubLine> out;
    double cursor = 0.0;
    for (const auto& e : entries) {
        // Rows without a positive dur last their source span.
        double d = e.dur > 0.0 ? e.dur : e.end - e.start;
        if (!e.is_gap && !e.sub_hidden) out.push_back({e.text.value_or(""), cursor, cursor + d});
        // The cursor also advances over gaps and hidden rows, so later lines keep their place in
        // the output.
        cursor += d;
    }
    return out;
}

}  // namespace zn::pipeline
