#pragma once
// The styled subtitles that ffmpeg's "ass" filter burns into the picture.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config_store/app_config.hpp"
#include "core/records.hpp"

namespace zn::subtitle {

// The whole ASS text for a picture of width x height (the video being rendered).
// One "Default" style from `style`; a line estimated wider than the picture gets
// a smaller font-size override. Never fails.
std::string build_ass(const std::vector<SubLine>& lines, const SubStyle& style, std::uint32_t width,
                      std::uint32_t height);

// A stretch of a picture, in centiseconds of its time, and the ASS text whose
// lines are shown over it.
struct AssSpan {
    std::string ass;
    std::int64_t start_cs = 0;
    std::int64_t end_cs = 0;
};

// One ASS text that shows each span's lines over that span only: the first
// text's header (script info, styles), then every span's dialogue lines with
// their times set to the span. Texts written for one render share their header.
std::string ass_over_spans(const std::vector<AssSpan>& spans);

// "#RRGGBB" and an alpha (0 opaque .. 255 transparent) -> "&HAABBGGRR".
// Any other colour text gives black parts ("00").
std::string ass_color(std::string_view colour, std::uint8_t alpha);

}  // namespace zn::subtitle
