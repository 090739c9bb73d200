/*
 * Pins the exact argument lists the op_args builders give ffmpeg, and the escaping of paths placed
 * inside filter strings. Each case spells out the whole list, joined with spaces, so any change of
 * flag, order or number format shows up as one differing string. The shared tails mp3, pic and aac
 * name the three encoder settings that several builders end with.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ffmpeg/filter_escape.hpp"
#include "ffmpeg/op_args.hpp"

using namespace zn::ffmpeg;

namespace {

std::string joined(const Args& a) {
    std::string s;
    // Joining with single spaces hides where one argument ends and the next begins. That is why
    // the end of the first test checks paths containing spaces by index instead.
    for (const auto& x : a) s += (s.empty() ? "" : " ") + x;
    return s;
}

}  // namespace

TEST(OpArgs, EveryListInFull) {
    // The mp3 tail is the 32 kHz mono form that the mp3 and operations tests probe for.
    // cut_video_no_audio_args instead spells out its own faster, higher-quality picture settings.
    const std::string mp3 = "-c:a libmp3lame -b:a 128k -ar 32000 -ac 1";
    const std::string pic = "-c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p";
    const std::string aac = "-c:a aac -b:a 192k";
    struct Case {
        Args args;
        std::string expected;
    } const cases[] = {
        {cut_video_no_audio_args("/s.mp4", "/o.mp4", 3, 2.5),
         "-y -ss 3.0 -i /s.mp4 -t 2.5 -an -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p "
         "-avoid_negative_ts make_zero /o.mp4"},
        {speed_video_with_silence_args("/i.mp4", "/o.mp4", 2, std::nullopt),
         "-y -i /i.mp4 -f lavfi -i anullsrc=channel_layout=stereo:sample_rate=44100 -filter:v setpts=0.5*PTS "
         "-map 0:v:0 -map 1:a:0 -shortest " + pic + " " + aac + " /o.mp4"},
        {speed_video_with_silence_args("/i.mp4", "/o.mp4", 1, std::optional<Path>("/w/s.ass")),
         "-y -i /i.mp4 -f lavfi -i anullsrc=channel_layout=stereo:sample_rate=44100 -filter:v "
         "setpts=1*PTS,ass=/w/s.ass -map 0:v:0 -map 1:a:0 -shortest " + pic + " " + aac + " /o.mp4"},
        {cut_clip_args("/s.mp4", "/o.mp4", 0.1 + 0.2, 1, false, std::nullopt),
         "-y -ss 0.30000000000000004 -i /s.mp4 -t 1.0 " + pic + " " + aac + " -avoid_negative_ts make_zero /o.mp4"},
        {cut_clip_args("/s.mp4", "/o.mp4", 0, 1e-7, true, std::optional<Path>("/w/a:b.ass")),
         "-y -ss 0.0 -i /s.mp4 -t 0.0000001 -af highpass=f=70,afftdn=nr=12:nf=-28 -vf ass=/w/a\\\\:b.ass " + pic +
             " " + aac + " -avoid_negative_ts make_zero /o.mp4"},
        {fade_audio_args("/i.mp4", "/o.mp4", 0.18, 0.08),
         "-y -i /i.mp4 -af afade=t=in:d=0.06:curve=tri,afade=t=out:st=0.12:d=0.06:curve=tri -c:v copy /o.mp4"},
        {fade_audio_args("/i.mp4", "/o.mp4", 2, 0.08),
         "-y -i /i.mp4 -af afade=t=in:d=0.08:curve=tri,afade=t=out:st=1.92:d=0.08:curve=tri -c:v copy /o.mp4"},
        {fade_audio_args("/i.mp4", "/o.mp4", 3, std::nan("")),
         "-y -i /i.mp4 -af afade=t=in:d=1:curve=tri,afade=t=out:st=2:d=1:curve=tri -c:v copy /o.mp4"},
        {silence_mp3_args(1.5, "/o.mp3"),
         "-y -f lavfi -i anullsrc=sample_rate=32000:channel_layout=mono:duration=1.500 " + mp3 + " /o.mp3"},
        {mix_audio_window_args("/v.mp3", "/b.mp4", "/o.mp3", 4, 1.5, false),
         "-y -i /v.mp3 -ss 4.0 -t 1.5 -i /b.mp4 -filter_complex "
         "[0:a]aformat=sample_rates=32000:channel_layouts=mono[a0];[1:a]aformat=sample_rates=32000:channel_layouts="
         "mono[a1];[a0][a1]amix=inputs=2:duration=longest:normalize=0[a] -map [a] " + mp3 + " /o.mp3"},
        {mix_audio_window_args("/v.mp3", "/b.mp4", "/o.mp3", 4, 1.5, true),
         "-y -i /v.mp3 -ss 4.0 -t 1.5 -i /b.mp4 -filter_complex "
         "[0:a]aformat=sample_rates=32000:channel_layouts=mono[a0];[1:a]highpass=f=70,afftdn=nr=12:nf=-28,aformat="
         "sample_rates=32000:channel_layouts=mono[a1];[a0][a1]amix=inputs=2:duration=longest:normalize=0[a] "
         "-map [a] " + mp3 + " /o.mp3"},
        {copy_single_args("/a.mp4", "/o.mp4"), "-y -i /a.mp4 -c copy -map_metadata -1 /o.mp4"},
        {concat_copy_args("/l.txt", "/o.mp4"), "-y -f concat -safe 0 -i /l.txt -c copy -map_metadata -1 /o.mp4"},
        {concat_video_reencode_args("/l.txt", "/o.mp4"), "-y -f concat -safe 0 -i /l.txt " + pic + " " + aac + " /o.mp4"},
        {concat_audio_args("/l.txt", "/o.mp3"), "-y -f concat -safe 0 -i /l.txt " + mp3 + " /o.mp3"},
    };
    // In the fade cases, the fade lasts the asked length or a third of the clip, whichever is
    // smaller: 0.18 s gives 0.06 with the out fade starting at 0.18 − 0.06 = 0.12, and 2 s keeps
    // 0.08, starting at 1.92. A NaN length falls back to the third, so 3 s gives d=1 starting at
    // 2.
    for (const auto& c : cases) EXPECT_EQ(joined(c.args), c.expected);
    // Paths stay single arguments, unquoted.
    auto a = copy_single_args("/a b/c d.mp4", "/o p.mp3");
    // Index 2 is the input, because copy_single_args begins with -y -i.
    EXPECT_EQ(a[2], "/a b/c d.mp4");
    EXPECT_EQ(a.back(), "/o p.mp3");
}

TEST(FilterEscape, BothLevels) {
    struct Case {
        const char* path;
        const char* escaped;
    } const cases[] = {
        {"/w/subs.ass", "/w/subs.ass"},
        {"/w/12:30/it's.ass", R"(/w/12\\:30/it\\\'s.ass)"},
        {"/w/Lecture 1, part 2/s.ass", R"(/w/Lecture\\\ 1\,\\\ part\\\ 2/s.ass)"},
        {"/w/[1]/a;b=c.ass", R"(/w/\[1\]/a\;b\\=c.ass)"},
        {"/w/100%/中文/s.ass", "/w/100%/中文/s.ass"},
        {"/w/back\\slash.ass", R"(/w/back\\\\slash.ass)"},
    };
    // Worked from the cases: ',' '[' ']' ';' get one backslash; ':' and '=' get two, so 12:30
    // becomes 12\\:30. A quote and a space get three, a backslash becomes four, and '%' and
    // non-ASCII text pass unchanged.
    for (const auto& c : cases) EXPECT_EQ(escape_filter_path(c.path), c.escaped) << c.path;
}
