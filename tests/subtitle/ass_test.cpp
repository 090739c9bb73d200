/*
 * Tests for the ASS subtitle builder: the full header for the default style, the dialogue lines
 * with their times and line feeds, and the style columns chosen by the background and outline
 * switches. They also cover the font-size shrink for wide lines, the colour texts and the joining
 * of several built texts over time spans. The helpers cut one Style line or the last Dialogue line
 * out of the text that build_ass returns, so each test compares only the part it is about.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "subtitle/ass.hpp"

using namespace zn;
using namespace zn::subtitle;

namespace {

// The "Style:" line of a built text.
std::string style_line(const std::string& ass) {
    // Returns the Style line without its line feed. The text is expected to hold one; the tests
    // only pass built texts.
    auto at = ass.find("\nStyle: ");
    return ass.substr(at + 1, ass.find('\n', at + 1) - at - 1);
}

// Builds one event from 1.0 s to 2.0 s at height 720. Events carry no trailing line feed, so
// everything after the last "\nDialogue: " is that whole line.
std::string dialogue_of(const std::string& text, std::uint32_t width, std::uint32_t font_size = 48) {
    SubStyle st;
    st.font_size = font_size;
    auto ass = build_ass({{text, 1.0, 2.0}}, st, width, 720);
    return ass.substr(ass.rfind("\nDialogue: ") + 1);
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// Default style: 48-point bold yellow (&H0000FFFF), outline width 2, border style 1, margins 80,
// 80 and 220.
TEST(Ass, DefaultStyleOnFullHdIsTheGoldenText) {
    auto ass = build_ass({}, SubStyle{}, 1920, 1080);
    EXPECT_EQ(ass,
              "[Script Info]\n"
              "ScriptType: v4.00+\n"
              "PlayResX: 1920\n"
              "PlayResY: 1080\n"
              "WrapStyle: 2\n"
              "\n"
              "[V4+ Styles]\n"
              "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
              "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
              "Alignment, MarginL, MarginR, MarginV, Encoding\n"
              "Style: Default,PingFang SC,48,&H0000FFFF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,2,"
              "0,2,80,80,220,1\n"
              "\n"
              "[Events]\n"
              "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
}

TEST(Ass, EventsFollowTheHeaderAfterAnEmptyLineWithoutTrailingLineFeed) {
    // Times are written in hundredths with the rest dropped, so 2.3 s becomes 0:00:02.29 and
    // 3725.678 s becomes 1:02:05.67. A line feed in the text becomes \N.
    auto ass = build_ass({{"你好", 2.3, 3725.678}, {"AB\nCD", 0, 1}}, SubStyle{}, 1920, 1080);
    // 13 is the length of "Effect, Text\n", so events starts at the empty line before the first
    // event.
    auto events = ass.substr(ass.find("Effect, Text\n") + 13);
    EXPECT_EQ(events,
              "\nDialogue: 0,0:00:02.29,1:02:05.67,Default,,0,0,0,,你好"
              "\nDialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,AB\\NCD");
}

TEST(Ass, StyleColumnsFollowBackgroundAndOutlineSwitches) {
    struct Case {
        bool bg, outline;
        double opacity, offset;
        std::uint32_t height;
        std::string expected;
    };
    // Background plus outline gives border style 4, background alone 3, neither 1, and the outline
    // width is 2 or 0. Opacity 0.5, 0.25 and -1 give back-colour alpha 80, BF and FF. The vertical
    // margin is 220, 278 with offset 1, and 0 for offset -5. At height 200 it is 152, which is 200
    // minus the 48-point font.
    const Case cases[] = {
        {true, true, 0.5, 0, 1080,
         "Style: Default,PingFang SC,48,&H0000FFFF,&H000000FF,&H00FFFFFF,&H80332211,-1,0,0,0,100,100,0,0,4,2,0,2,"
         "80,80,220,1"},
        {true, false, 0.25, 0, 1080,
         "Style: Default,PingFang SC,48,&H0000FFFF,&H000000FF,&H00000000,&HBF332211,-1,0,0,0,100,100,0,0,3,0,0,2,"
         "80,80,220,1"},
        {false, true, 0.5, 1.0, 1080,
         "Style: Default,PingFang SC,48,&H0000FFFF,&H000000FF,&H00FFFFFF,&H00000000,-1,0,0,0,100,100,0,0,1,2,0,2,"
         "80,80,278,1"},
        {false, false, 0.5, -5, 1080,
         "Style: Default,PingFang SC,48,&H0000FFFF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,0,0,2,"
         "80,80,0,1"},
        // The height bound wins over 220.
        {false, false, 0.5, 0, 200,
         "Style: Default,PingFang SC,48,&H0000FFFF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,0,0,2,"
         "80,80,152,1"},
        // A font taller than the picture gives 0, not a wrapped unsigned number.
        {false, false, 0.5, 0, 20,
         "Style: Default,PingFang SC,48,&H0000FFFF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,0,0,2,"
         "80,80,0,1"},
        // Opacity outside 0..1 and NaN offsets stay in range.
        {true, false, -1, std::nan(""), 1080,
         "Style: Default,PingFang SC,48,&H0000FFFF,&H000000FF,&H00000000,&HFF332211,-1,0,0,0,100,100,0,0,3,0,0,2,"
         "80,80,0,1"},
    };
    // Every case sets the same colours, so the back colour shows the reversed byte order 332211 of
    // #112233.
    for (const auto& c : cases) {
        SubStyle st;
        st.bg_enabled = c.bg;
        st.outline_enabled = c.outline;
        st.bg_opacity = c.opacity;
        st.line_offset = c.offset;
        st.bg_color = "#112233";
        st.outline_color = "#FFFFFF";
        EXPECT_EQ(style_line(build_ass({}, st, 1920, c.height)), c.expected) << c.bg << c.outline << c.height;
    }
}

TEST(Ass, WideLinesGetASmallerFontSize) {
    // 30 Chinese characters on 1280: estimate 1440 > limit 1120 -> 37.
    EXPECT_EQ(dialogue_of(repeat("字", 30), 1280), "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\fs37}" + repeat("字", 30));
    // 23 characters (1104) fit.
    EXPECT_EQ(dialogue_of(repeat("字", 23), 1280), "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,"  + repeat("字", 23));
    // Never below 16.
    EXPECT_EQ(dialogue_of(repeat("字", 200), 1280), "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\fs16}" + repeat("字", 200));
    // A picture narrower than 160 uses the limit 50 instead of a wrapped width.
    EXPECT_EQ(dialogue_of("ABCD", 100, 20), "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,ABCD");
    // Six half-width letters at size 20 estimate 6 * 0.5 * 20 = 60, which is over the limit 50, so
    // the size drops to the floor of 16.
    EXPECT_EQ(dialogue_of("ABCDEF", 100, 20), "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\fs16}ABCDEF");
    // "AB", line feed, "CD" is six half-width characters: 6 * 0.5 * 40 = 120 > 50 -> 16; "\N" kept.
    EXPECT_EQ(dialogue_of("AB\nCD", 100, 40), "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\fs16}AB\\NCD");
    // 0.5 per character below U+2E80: 2 * 0.5 * 100 = 100 on limit 50 -> 50/100*100 = 50.
    EXPECT_EQ(dialogue_of("é\r", 100, 100), "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\fs50}é\r");
}

// ass_color writes "#RRGGBB" as &H, the alpha as two upper-case digits, then BB GG RR in the case
// written. Any other shape zeroes the colour but keeps the alpha, as "#1122334" with 16 gives
// &H10000000.
TEST(Ass, ColourTexts) {
    struct Case {
        const char* colour;
        std::uint8_t alpha;
        const char* expected;
    } const cases[] = {
        {"#FFFF00", 0, "&H0000FFFF"},
        {"#112233", 191, "&HBF332211"},
        {"#abcdef", 255, "&HFFefcdab"},   // case kept as written
        {"#GGHHII", 0, "&H00IIHHGG"},     // not checked for hexadecimal
        {"112233", 0, "&H00000000"},
        {"#1122334", 16, "&H10000000"},
        {"", 0, "&H00000000"},
        {"#字34", 0, "&H00000000"},       // 7 bytes but not six single-byte characters
    };
    // The input colour is printed on failure to tell the cases apart.
    for (const auto& c : cases) EXPECT_EQ(ass_color(c.colour, c.alpha), c.expected) << c.colour;
}

// The header comes from the first text only. Each text's events are shown over the whole of its
// own span: 甲 ends at 1.96, and 丙, built for 1 s to 2 s, runs from 1.96 to the end. Joined lines
// each end with a line feed.
TEST(Ass, SpansShowEachTextsLinesOverItsOwnStretchUnderTheFirstHeader) {
    auto a = build_ass({{"甲", 0, 36000}}, SubStyle{}, 320, 240);
    auto b = build_ass({{"乙", 0, 36000}, {"丙", 1, 2}}, SubStyle{}, 320, 240);
    // Span bounds count hundredths of a second, so 196 is 0:00:01.96 and 366100 is 1:01:01.00.
    auto joined = ass_over_spans({{a, 0, 196}, {b, 196, 366100}});
    EXPECT_EQ(joined.substr(0, joined.find("\nDialogue: ")), a.substr(0, a.find("\nDialogue: ")));
    EXPECT_EQ(joined.substr(joined.find("\nDialogue: ") + 1),
              "Dialogue: 0,0:00:00.00,0:00:01.96,Default,,0,0,0,,甲\n"
              "Dialogue: 0,0:00:01.96,1:01:01.00,Default,,0,0,0,,乙\n"
              "Dialogue: 0,0:00:01.96,1:01:01.00,Default,,0,0,0,,丙\n");
}
