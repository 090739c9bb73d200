#pragma once
// What every announced segment file must be: one H.264 and one AAC track in a
// header with fragments behind it, each fragment's data counted from its own
// start, and a file ffmpeg decodes without complaint.
#include <gtest/gtest.h>

#include <filesystem>

#include "ffmpeg/runner.hpp"
#include "support/mp4_boxes.hpp"

namespace zn::test {

inline void expect_playable_segment(const std::filesystem::path& segment) {
    SCOPED_TRACE(segment.string());
    auto layout = read_mp4_layout(segment);
    ASSERT_GE(layout.top.size(), 4u);
    EXPECT_EQ(layout.top[0], "ftyp");
    EXPECT_EQ(layout.top[1], "moov");
    EXPECT_TRUE(layout.has_mvex);
    ASSERT_EQ(layout.tracks.size(), 2u);
    EXPECT_EQ(layout.tracks[0].handler, "vide");
    EXPECT_EQ(layout.tracks[0].sample_entry, "avc1");
    EXPECT_EQ(layout.tracks[1].handler, "soun");
    EXPECT_EQ(layout.tracks[1].sample_entry, "mp4a");
    EXPECT_GE(layout.fragments, 1u);
    EXPECT_EQ(layout.base_is_moof_tracks, layout.fragment_tracks);
    auto decoded = ffmpeg::exec_tool("ffmpeg", {"-v", "error", "-xerror", "-i", segment.string(), "-f", "null", "-"});
    EXPECT_TRUE(decoded) << app_error_text(decoded.error());
}

}  // namespace zn::test
