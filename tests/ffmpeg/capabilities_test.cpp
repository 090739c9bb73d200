// The installed ffmpeg offers everything this program asks of it.
#include <gtest/gtest.h>

#include <regex>

#include "process/child.hpp"
#include "support/media_fixtures.hpp"

namespace {

// A failed run records a test failure and returns an empty listing, so each later lookup also
// fails and names its item.
std::string listing(const char* what) {
    auto r = zn::process::run_capture({zn::test::system_ffmpeg(), "-hide_banner", what});
    EXPECT_TRUE(r && r->status.success()) << what;
    return r ? r->out : std::string();
}

// A listing line whose name column is exactly `name`.
bool lists(const std::string& text, const std::string& name) {
    // Matches a flag column of capitals, dots or bars, then the name alone or inside a
    // comma-separated list, then whitespace; e.g. " V....D libx264  ..." matches libx264, while
    // libx264rgb does not match libx264.
    return std::regex_search(text, std::regex("\\n\\s*[A-Z.|]+\\s+(\\S+,)*" + name + "(,\\S+)*\\s"));
}

}  // namespace

TEST(Capabilities, InstalledFfmpegHasEverythingWeUse) {
    auto encoders = listing("-encoders");
    for (const char* e : {"libx264", "libmp3lame", "aac"}) EXPECT_TRUE(lists(encoders, e)) << "encoder " << e;
    auto demuxers = listing("-demuxers");
    for (const char* d : {"concat", "lavfi"}) EXPECT_TRUE(lists(demuxers, d)) << "demuxer " << d;
    auto filters = listing("-filters");
    for (const char* f : {"anullsrc", "setpts", "ass", "afade", "highpass", "afftdn", "aformat", "amix",
                          "silencedetect", "tpad"})
        EXPECT_TRUE(lists(filters, f)) << "filter " << f;
    // Shows the pattern does not accept just any name.
    EXPECT_FALSE(lists(filters, "no_such_filter"));
    // ffprobe writes JSON.
    auto probe = zn::process::run_capture({zn::test::system_ffprobe(), "-v", "quiet", "-print_format", "json",
                                           "-show_format", "-f", "lavfi", "anullsrc=duration=0.1"});
    ASSERT_TRUE(probe);
    EXPECT_NE(probe->out.find("\"format\""), std::string::npos);
}
