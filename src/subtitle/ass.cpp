/*
 * Builds the ASS subtitle text that ffmpeg's "ass" filter burns into the picture. build_ass turns
 * one style and a list of timed lines into a script header, one "Default" style and one Dialogue
 * event per line. It uses ass_color for colours, and the file-local helpers for the vertical
 * margin, the background alpha and the width estimate. ass_over_spans merges several such texts
 * into one. It keeps only the first text's header lines and moves every dialogue line onto its
 * span's times.
 */
#include "subtitle/ass.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "subtitle/time_text.hpp"
#include "text/utf8.hpp"

namespace zn::subtitle {

namespace {

constexpr std::string_view kBlack = "&H00000000";

// Background alpha from opacity: (1 - opacity) * 255, halves away from zero.
std::uint8_t background_alpha(double opacity) {
    // Example: opacity 0.6 gives 0.4 × 255 = 102; opacity 0.5 gives 127.5, which std::round makes
    // 128. An opacity above 1 goes negative and clamps to 0; one below 0 clamps to 255.
    double a = std::round((1.0 - opacity) * 255.0);
    // A NaN opacity becomes alpha 0 (opaque), because casting NaN to an integer is undefined.
    if (std::isnan(a)) return 0;
    return static_cast<std::uint8_t>(std::clamp(a, 0.0, 255.0));
}

// Bottom margin: 220 units above the bottom, raised by 1.2 font sizes per unit
// of offset, but never so high that a line would leave the top of the picture.
// Worked in floating point so that a font larger than the picture cannot wrap.
std::int64_t margin_v(const SubStyle& st, std::uint32_t height) {
    double fs = st.font_size;
    // Example: font 48 on a 1080-high picture with offset 0 gives min(1032, 220) = 220; offset 2
    // gives round(335.2) = 335. A font of 1200 gives by_height 0, so the margin is 0.
    double by_height = std::max(static_cast<double>(height) - fs, 0.0);
    double by_offset = std::round(1.2 * fs * st.line_offset + 220.0);
    // A negative offset large enough to push the margin below zero, or a NaN offset, gives margin
    // 0.
    if (std::isnan(by_offset) || by_offset < 0) by_offset = 0;
    return static_cast<std::int64_t>(std::min(by_height, by_offset));
}

// Wide (CJK and later) characters count 1.0, others 0.5; a broken byte counts
// as the replacement character, which is wide.
double width_estimate(std::string_view text, std::uint32_t font_size) {
    double units = 0;
    // Example: "Hi" at font size 40 is 2 × 0.5 × 40 = 40 units.
    for (char32_t cp : text::utf8_decode(text)) units += cp < 0x2E80 ? 0.5 : 1.0;
    return units * font_size;
}

std::string replace_line_feeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // ASS writes a forced break as \N; a raw line feed would end the Dialogue line early.
        if (c == '\n') out += "\\N";
        else out += c;
    }
    return out;
}

}  // namespace

// Example: "#FF8000" with alpha 0 gives "&H000080FF". The hex digits themselves are not checked,
// and lower case passes through as written. The ASCII test makes the seven-character check a byte
// count of plain characters.
std::string ass_color(std::string_view colour, std::uint8_t alpha) {
    std::string_view r = "00", g = "00", b = "00";
    bool ascii = std::all_of(colour.begin(), colour.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (colour.size() == 7 && colour.front() == '#' && ascii) {
        r = colour.substr(1, 2);
        g = colour.substr(3, 2);
        b = colour.substr(5, 2);
    }
    return fmt::format("&H{:02X}{}{}{}", alpha, b, g, r);
}

std::string build_ass(const std::vector<SubLine>& lines, const SubStyle& st, std::uint32_t width,
                      std::uint32_t height) {
    // Defaults when a feature is off: black colours, border style 1 and outline width 0.
    std::string outline_colour(kBlack), back_colour(kBlack);
    int border_style = 1;
    std::uint32_t outline = 0;
    if (st.outline_enabled) {
        outline_colour = ass_color(st.outline_color, 0);
        outline = st.outline_width;
    }
    if (st.bg_enabled) {
        back_colour = ass_color(st.bg_color, background_alpha(st.bg_opacity));
        // The background turns the border into a box: style 3 without an outline, 4 with one.
        border_style = st.outline_enabled ? 4 : 3;
    }

    std::string out;
    out += "[Script Info]\n";
    out += "ScriptType: v4.00+\n";
    out += fmt::format("PlayResX: {}\n", width);
    out += fmt::format("PlayResY: {}\n", height);
    // WrapStyle 2 turns off automatic wrapping, so an over-long line is shrunk with a size
    // override below instead of being broken.
    out += "WrapStyle: 2\n";
    out += "\n";
    out += "[V4+ Styles]\n";
    out += "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
           "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
           "Alignment, MarginL, MarginR, MarginV, Encoding\n";
    // The style is bold (-1), bottom-centred (alignment 2), with 80-unit left and right margins
    // and MarginV from margin_v.
    out += fmt::format("Style: Default,PingFang SC,{},{},&H000000FF,{},{},-1,0,0,0,100,100,0,0,{},{},0,2,80,80,{},1\n",
                       st.font_size, ass_color(st.text_color, 0), outline_colour, back_colour, border_style, outline,
                       margin_v(st, height));
    out += "\n";
    out += "[Events]\n";
    out += "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

    // The width left after the two 80-unit side margins, never below 50; a 1920-wide picture gives
    // 1760.
    double limit = std::max(static_cast<double>(width) - 160.0, 50.0);
    for (const auto& line : lines) {
        std::string text = replace_line_feeds(line.text);
        double estimate = width_estimate(text, st.font_size);
        std::string size_override;
        if (estimate > limit) {
            // Example: width 1920 and font 60 with 40 wide characters estimates 2400 > 1760, so n
            // = floor(1760 / 2400 × 60) = 44 and the override is "{\fs44}". The font never goes
            // below 16.
            double n = std::max(std::floor(limit / estimate * st.font_size), 16.0);
            size_override = fmt::format("{{\\fs{}}}", static_cast<std::int64_t>(n));
        }
        // Each event is preceded by its line feed, not followed by one. So an empty line stands
        // after the Format line, and the text ends right after the last event.
        out += fmt::format("\nDialogue: 0,{},{},Default,,0,0,0,,{}{}", ass_time(line.start), ass_time(line.end),
                           size_override, text);
    }
    return out;
}

std::string ass_over_spans(const std::vector<AssSpan>& spans) {
    constexpr std::string_view kDialogue = "Dialogue: ";
    std::string out;
    for (const auto& span : spans) {
        std::size_t at = 0;
        // Header lines are copied only while the output is still empty when a span begins. This is
        // normally the first span; if earlier spans added nothing, a later span's header is used.
        bool header = out.empty();
        while (at < span.ass.size()) {
            std::size_t end = span.ass.find('\n', at);
            if (end == std::string::npos) end = span.ass.size();
            std::string_view line(span.ass.data() + at, end - at);
            // Steps past the line feed; on the last line this reaches past the end and stops the
            // loop.
            at = end + 1;
            // Non-dialogue lines, including empty lines and the Format lines, are kept only for
            // the header span.
            if (!line.starts_with(kDialogue)) {
                if (header) out.append(line).append("\n");
                continue;
            }
            // "Dialogue: Layer,Start,End,rest": the layer kept, both times replaced.
            const std::size_t layer_end = line.find(',');
            // A missing comma carries npos through the later finds, so a line with fewer than
            // three commas is dropped.
            const std::size_t start_end = layer_end == std::string_view::npos ? layer_end : line.find(',', layer_end + 1);
            const std::size_t time_end = start_end == std::string_view::npos ? start_end : line.find(',', start_end + 1);
            if (time_end == std::string_view::npos) continue;
            // Example: "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Hi" over span 230–530
            // becomes "Dialogue: 0,0:00:02.30,0:00:05.30,Default,,0,0,0,,Hi". The kept tail starts
            // with its comma.
            out += fmt::format("{},{},{}{}\n", line.substr(0, layer_end), ass_time_centiseconds(span.start_cs),
                               ass_time_centiseconds(span.end_cs), line.substr(time_end));
        }
    }
    return out;
}

}  // namespace zn::subtitle
