// Sound and picture stay together inside every preview segment: the source
// shows its own frame number and beeps once inside each kept row; at the beep
// of each segment the picture on screen must be the one the source showed at
// that beep, give or take one frame.
#include <gtest/gtest.h>

#include "ffmpeg/media_reader.hpp"
#include "preview/session.hpp"
#include "support/frame_timing.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::preview;
namespace fs = std::filesystem;

namespace {

constexpr int kBeeps = 5;

struct SyncCase {
    std::string file;
    test::CountingVideoSpec spec;
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.file; }

struct SegmentSync : ::testing::TestWithParam<SyncCase> {};

std::string case_name(const ::testing::TestParamInfo<SyncCase>& info) {
    static const char* const names[] = {"Mp4", "Mkv2997", "MpegTs", "Flv"};
    return names[info.index];
}

}  // namespace

TEST_P(SegmentSync, EachSegmentsBeepMeetsItsOwnPicture) {
    auto spec = GetParam().spec;
    spec.seconds = 8.0;
    std::vector<TimelineItem> rows;
    for (int k = 0; k < kBeeps; ++k) {
        spec.beeps.push_back(0.7 + 1.5 * k);
        TimelineItem r;
        r.start = 0.45 + 1.5 * k + 0.013 * k;
        r.end = r.start + 0.75 + 0.021 * k;
        r.text = "句";
        rows.push_back(r);
    }
    auto video = test::make_counting_video(test::scratch_dir() / "v" / GetParam().file, spec);
    auto layout = ffmpeg::read_source_layout(video);
    ASSERT_TRUE(layout);
    const double frame = 1.0 / ffmpeg::piece_frame_rate(*layout).value();

    PreviewArgs args;
    args.video_path = video.string();
    args.timeline = rows;
    test::RecordingSink events;
    auto control = std::make_shared<PreviewControl>();
    run_preview_session(events, "pv-sync", args, control);
    ASSERT_EQ(events.events().back().name, "preview://done");

    auto heard = test::beep_onsets(video);  // on the source's own timeline
    const double source_start = test::probe_media(video).start;
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(kBeeps));
    auto segments = events.named("preview://seg");
    ASSERT_EQ(segments.size(), static_cast<std::size_t>(kBeeps));
    for (const auto& e : segments) {
        const std::size_t i = e.payload["index"];
        SCOPED_TRACE("segment " + std::to_string(i));
        const fs::path segment = e.payload["path"].get<std::string>();
        ASSERT_TRUE(fs::exists(segment)) << segment;
        // Whole pictures, as in the render.
        test::expect_whole_frames(segment, ffmpeg::piece_frame_rate(*layout), segment.filename().string());
        auto onsets = test::beep_onsets(segment);
        ASSERT_EQ(onsets.size(), 1u);
        // The beep sits where it sat in the row (rows count from the source's start), and the picture with it.
        EXPECT_NEAR(onsets[0], heard[i] - source_start - rows[i].start, frame);
        auto shown = test::frames_shown(segment, onsets);
        auto earliest = test::frames_shown(video, {heard[i] - frame});
        auto latest = test::frames_shown(video, {heard[i] + frame});
        EXPECT_GE(shown[0], earliest[0]);
        EXPECT_LE(shown[0], latest[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, SegmentSync,
                         ::testing::Values(SyncCase{"counting.mp4", {.rate = "25"}},
                                           SyncCase{"counting.mkv", {.rate = "30000/1001", .sample_rate = 44100, .channels = 2}},
                                           // Timelines starting at 1.48 s and 0.08 s (reordered pictures).
                                           SyncCase{"counting.ts", {.b_frames = true}},
                                           SyncCase{"counting.flv", {.b_frames = true}}),
                         case_name);
