// Subtitles really burn into the picture whatever the folder of the ASS file is called.
#include <gtest/gtest.h>

#include "ffmpeg/operations.hpp"
#include "subtitle/ass.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::ffmpeg;
namespace fs = std::filesystem;

namespace {

// A big yellow outlined line for the whole clip.
fs::path write_subtitles(const fs::path& folder) {
    // The folder names are new, so the folder must be created before the file is written.
    fs::create_directories(folder);
    auto path = folder / "subs.ass";
    SubStyle style;
    style.font_size = 40;
    // One cue from 0 to 10, with 320 and 240 matching the frame size checked below, so the text is
    // on screen for the whole one-second clip.
    zn::test::write_file(path, subtitle::build_ass({{"字幕 SUBTITLE", 0, 10}}, style, 320, 240));
    return path;
}

}  // namespace

TEST(Burn, SubtitlesBurnInAwkwardFolders) {
    auto dir = zn::test::scratch_dir();
    auto src = zn::test::make_test_video(dir / "src.mp4", 1.0);
    ASSERT_TRUE(cut_clip(src, dir / "plain.mp4", 0, 1, false));
    // This frame has no subtitles and is the baseline; the size check shows there is one value per
    // pixel.
    auto plain = zn::test::grey_frame(dir / "plain.mp4", 0.5);
    ASSERT_EQ(plain.size(), 320u * 240u);

    // Each name carries characters with special meaning in ffmpeg filter arguments or paths:
    // colon, quote, comma, brackets, percent, edge spaces, equals, semicolon, backslash and
    // non-ASCII text; the last name mixes several.
    const char* folders[] = {"a:b", "it's", "Lecture 1, part 2", "[1]", "100%", "中文 字幕", " blank ", "x=y;z",
                             "back\\slash", "12:30 it's [x], y=z"};
    for (const char* name : folders) {
        SCOPED_TRACE(name);
        auto subs = write_subtitles(dir / name);
        auto out = dir / name / "burnt.mp4";
        auto r = cut_clip(src, out, 0, 1, false, subs);
        ASSERT_TRUE(r) << r.error().text();
        auto burnt = zn::test::grey_frame(out, 0.5);
        // More than 500 changed pixels shows the text was actually drawn, not merely that ffmpeg
        // succeeded.
        EXPECT_GT(zn::test::pixels_differing(plain, burnt), 500u);
    }

    // The re-timed picture burns through the same escaping.
    auto subs = write_subtitles(dir / "12:30 it's [x], y=z");
    ASSERT_TRUE(speed_video_with_silence(src, dir / "fast_plain.mp4", 2.0));
    // Comparing with a speed-up by the same factor but without subtitles separates the burnt text
    // from the change of timing.
    ASSERT_TRUE(speed_video_with_silence(src, dir / "fast_burnt.mp4", 2.0, subs));
    EXPECT_GT(zn::test::pixels_differing(zn::test::grey_frame(dir / "fast_plain.mp4", 0.2),
                                         zn::test::grey_frame(dir / "fast_burnt.mp4", 0.2)),
              500u);
}
