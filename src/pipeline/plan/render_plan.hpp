#pragma once
// The render plan (the ordered pieces of an edited timeline) and the small
// rules the renders share. Pure: nothing here touches a file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config_store/app_config.hpp"
#include "core/records.hpp"

namespace zn::pipeline {

// One planned piece.
struct PlanSegment {
    std::optional<std::string> text;  // none for a gap
    double start = 0.0;               // span in the source, seconds
    double end = 0.0;
    double dur = 0.0;                 // length in the output; 0 for a sentence not yet rendered
    bool is_gap = false;
    bool muted = false;
    bool ai_muted = false;
    bool sub_hidden = false;
    bool operator==(const PlanSegment&) const = default;
};

// The speed of a kept gap: positive finite values clamped to 0.1..99, anything else 1.0.
double clamp_gap_speed(double speed);

// Largest number of characters of one subtitle line for a picture width and font size (at least 8).
std::uint32_t subtitle_max_chars(std::uint32_t video_width, std::uint32_t font_size);

// How many pieces a render works on at once, for a processor count (none: unreadable).
std::size_t render_concurrency(std::optional<unsigned> processors);
// The same for this machine.
std::size_t render_concurrency();

// Compact style JSON -> MD5 -> first 8 hex digits; enters every subtitled piece's cache key.
std::string style_fingerprint(const SubStyle& style);

// Replaces each over-long sentence entry by entries for its pieces.
std::vector<PlanSegment> split_wide_lines(const std::vector<PlanSegment>& entries, std::uint32_t max_chars,
                                          const std::vector<SubWord>& words);

// Lays rendered entries end to end and answers the shown sentences on the output's time line.
std::vector<SubLine> output_subtitle_lines(const std::vector<PlanSegment>& entries);

}  // namespace zn::pipeline
