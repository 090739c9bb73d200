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

// "#RRGGBB" and an alpha (0 opaque .. 255 transparent) -> "&HAABBGGRR".
// Any other colour text gives black parts ("00").
std::string ass_color(std::string_view colour, std::uint8_t alpha);

}  // namespace zn::subtitle
