// Segment files: their names, the media type string, and what the remux makes
// of a clip (checked by reading its boxes and by ffmpeg decoding it).
#include <gtest/gtest.h>

#include <cmath>

#include "ffmpeg/runner.hpp"
#include "json/json_document.hpp"
#include "preview/fragment.hpp"
#include "preview/segment_checks.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::preview;
namespace fs = std::filesystem;

// Leading "weld_" prefixes are stripped, both of them in "weld_weld_x.mov", which gives "x". Other
// names, and "weld_" anywhere but the start, only lose the extension. A folder path with no file
// name gives an empty stem.
TEST(PreviewFragment, SegmentStems) {
    struct Case {
        const char* clip;
        const char* stem;
    } cases[] = {
        {"/w/片段/weld_0a1b.mov", "0a1b"},
        {"/w/片段/weld_weld_x.mov", "x"},
        {"/w/片段/orig_c0ffee.mp4", "orig_c0ffee"},
        {"/w/片段/my_weld_.mp4", "my_weld_"},
        {"/w/片段/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(preview_seg_stem(c.clip), c.stem) << c.clip;
}

// The codecs string is avc1 followed by a profile byte, a middle 00 and a level byte, all in hex:
// High is 64, Main 4d, Baseline and Constrained Baseline 42, and level 40 is 28. A missing,
// fractional, text or huge level falls back to 40. Out-of-range levels are clamped: 9 and -99
// become 0a, and 300 becomes 2c. A profile that is not one of the names here, such as lowercase
// "main" or the number 7, gives High. With no stream at all, the result is High at level 40.
TEST(PreviewFragment, MediaTypeFromTheProbe) {
    struct Case {
        const char* probe;
        const char* codecs;
    } cases[] = {
        {R"({"streams":[{"profile":"High","level":40}]})", "avc1.640028"},
        {R"({"streams":[{"profile":"Main","level":31}]})", "avc1.4d001f"},
        {R"({"streams":[{"profile":"Main"}]})", "avc1.4d0028"},
        {R"({"streams":[{"profile":"Constrained Baseline","level":9}]})", "avc1.42000a"},
        {R"({"streams":[{"profile":"Baseline","level":-99}]})", "avc1.42000a"},
        {R"({"streams":[{"profile":"main","level":13}]})", "avc1.64000d"},
        {R"({"streams":[{"profile":"High","level":3.1}]})", "avc1.640028"},
        {R"({"streams":[{"profile":"High","level":"31"}]})", "avc1.640028"},
        {R"({"streams":[{"profile":"High","level":300}]})", "avc1.64002c"},
        {R"({"streams":[{"profile":"High","level":18446744073709551615}]})", "avc1.640028"},
        {R"({"streams":[{"profile":7,"level":51}]})", "avc1.640033"},
        {R"({"streams":[]})", "avc1.640028"},
        {R"({})", "avc1.640028"},
    };
    for (const auto& c : cases) {
        auto doc = json::read_json(c.probe);
        ASSERT_TRUE(doc) << c.probe;
        // Every result lists the AAC-LC codec mp4a.40.2 after the video codec, even though none of
        // these probes shows a sound stream.
        EXPECT_EQ(codec_string_from_probe(*doc), std::string("video/mp4; codecs=\"") + c.codecs + ",mp4a.40.2\"")
            << c.probe;
    }
}

TEST(PreviewFragment, MediaTypeReadFromTheFile) {
    struct Case {
        const char* profile;
        const char* level;
        const char* codecs;
    } cases[] = {
        {"baseline", "3.0", "avc1.42001e"},
        {"main", "3.1", "avc1.4d001f"},
        {"high", "4.0", "avc1.640028"},
    };
    for (const auto& c : cases) {
        const fs::path clip = test::scratch_dir() / (std::string(c.profile) + ".mp4");
        // A real 0.4 s clip is encoded at each profile and level, so the string is read from the
        // file's own stream; for example, main at 3.1 gives 4d001f.
        ASSERT_TRUE(ffmpeg::run_ffmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=0.4",
                                        "-c:v", "libx264", "-profile:v", c.profile, "-level", c.level, "-pix_fmt",
                                        "yuv420p", clip.string()}));
        auto read = read_codec_string(clip);
        ASSERT_TRUE(read) << c.profile;
        EXPECT_EQ(*read, std::string("video/mp4; codecs=\"") + c.codecs + ",mp4a.40.2\"") << c.profile;
    }
    test::write_file(test::scratch_dir() / "not_media.mp4", "half");
    // A file that is not media gives no string rather than a default one.
    EXPECT_FALSE(read_codec_string(test::scratch_dir() / "not_media.mp4"));
}

// Runs once with sound and once without. Both outputs are checked for an audio stream below, so
// even the silent clip must come out with a sound track.
TEST(PreviewFragment, RemuxGivesOnePictureAndOneSoundTrackStartingTogether) {
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        auto clip = test::make_test_video(test::scratch_dir() / (sound ? "a.mp4" : "silent.mp4"),
                                          test::VideoSpec{.seconds = 1.6, .audio = sound});
        const fs::path out = test::scratch_dir() / "_preview" / (sound ? "pseg_a.mp4" : "pseg_s.mp4");
        fs::create_directories(out.parent_path());
        auto made = remux_fragmented_mp4(clip, out, test::scratch_dir() / "part.mp4", 1.6);
        ASSERT_TRUE(made) << app_error_text(made.error());
        // The part file used during the remux must not remain after a success.
        EXPECT_FALSE(fs::exists(test::scratch_dir() / "part.mp4"));
        test::expect_playable_segment(out);
        // The first picture at 0; the sound's first sample too, only the AAC priming
        // frame lying before it (the header's edit list cuts it).
        auto facts = test::probe_media(out);
        EXPECT_EQ(facts.first("video")->start, 0.0);
        EXPECT_LE(facts.first("audio")->start, 0.0);
        // The sound may start before zero, but by less than 0.024 s, which is the single priming
        // frame.
        EXPECT_GT(facts.first("audio")->start, -0.024);
        // The sound reaches the picture's end (within one AAC frame), so no hole
        // opens between this segment and the next; the extent runs from the
        // priming frame to that end.
        const double sound_end = facts.first("audio")->start + facts.first("audio")->duration;
        EXPECT_GE(sound_end, 1.6 - 1e-6);
        EXPECT_LT(sound_end, 1.6 + 0.024);
        auto extent = fragment_extent(out);
        ASSERT_TRUE(extent);
        // The extent must match the sound track's whole duration within 5 ms, priming frame
        // included.
        EXPECT_NEAR(*extent, facts.first("audio")->duration, 0.005);
    }
}

TEST(PreviewFragment, AFailedRemuxLeavesNoSegmentFile) {
    // An ffmpeg that writes half a file and then fails.
    auto tool = test::write_fake_tool(test::scratch_dir() / "bin", "ffmpeg",
                                      "for a; do last=$a; done\nprintf 'half' > \"$last\"\nexit 1\n");
    test::write_fake_tool(test::scratch_dir() / "bin", "ffprobe", "exec " + test::system_ffprobe() + " \"$@\"\n");
    test::configure_ffmpeg_path(tool.string());
    auto clip = test::make_test_video(test::scratch_dir() / "a.mp4", 1.0);
    const fs::path out = test::scratch_dir() / "pseg_a.mp4";
    const fs::path part = test::scratch_dir() / "part" / "pseg_a.mp4";
    fs::create_directories(part.parent_path());
    // After the failure, neither the part file nor the final file may exist, and fragment_extent
    // finds nothing.
    ASSERT_FALSE(remux_fragmented_mp4(clip, out, part, 1.0));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fragment_extent(out));
    // A final file holding only "half" still gives no extent, so the extent depends on the file's
    // content and not merely on the file existing.
    test::write_file(out, "half");
    EXPECT_FALSE(fragment_extent(out));
}
