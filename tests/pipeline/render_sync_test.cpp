// Sound and picture of every render stay together at every join: the source
// shows its own frame number and beeps at known moments inside the kept rows;
// at every beep of the output the picture on screen must be the one the source
// showed at that moment, give or take one frame.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "ffmpeg/media_reader.hpp"
#include "job_control/job_control.hpp"
#include "pipeline/clone_fixture.hpp"
#include "pipeline/render/clone_render.hpp"
#include "pipeline/render/original_render.hpp"
#include "pipeline/render/recording_render.hpp"
#include "pipeline/sync_checks.hpp"
#include "pipeline/work/work_folder.hpp"
#include "support/frame_timing.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"
#include "support/srt_cues.hpp"

using namespace zn;
using namespace zn::pipeline;
namespace fs = std::filesystem;

namespace {

constexpr int kBeeps = 10;

std::vector<TimelineItem> beep_rows() { return test::beep_rows(kBeeps); }

struct SyncCase {
    std::string file;
    test::CountingVideoSpec spec;
    bool denoise = false;  // the kept sound goes through the denoise filter
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.file; }

struct RenderSync : ::testing::TestWithParam<SyncCase> {};

struct SyncSource {
    fs::path video;
    double frame = 0;          // the length of one of the pictures its pieces are made of
    ffmpeg::FrameRate rate;    // their rate: every output's constant rate
};

// A 16-second counting video (beeping inside every kept row when asked).
SyncSource sync_source(const std::string& file, test::CountingVideoSpec spec, bool beeps) {
    spec.seconds = 16.0;
    if (beeps)
        for (int k = 0; k < kBeeps; ++k) spec.beeps.push_back(test::beep_at(k));
    auto video = test::make_counting_video(test::scratch_dir() / "v" / file, spec);
    auto layout = ffmpeg::read_source_layout(video);
    if (!layout) throw std::runtime_error(app_error_text(layout.error()));
    const auto rate = ffmpeg::piece_frame_rate(*layout);
    return {video, 1.0 / rate.value(), rate};
}

void expect_in_sync(const fs::path& source, const fs::path& output, double frame) {
    test::expect_in_sync(source, output, frame, kBeeps);
}

}  // namespace

TEST_P(RenderSync, EveryBeepMeetsItsOwnPicture) {
    const SyncCase& c = GetParam();
    auto [video, frame, rate] = sync_source(c.file, c.spec, true);

    test::RecordingSink events;
    ProgressSink sink{&events, "job-sync"};
    for (int round = 0; round < 2; ++round) {  // the second render joins cached pieces
        auto out = run_phase2_original(sink, video, beep_rows(), SubStyle{}, false, c.denoise);
        ASSERT_TRUE(out) << app_error_text(out.error());
        test::expect_constant_frame_rate(*out, rate, "round " + std::to_string(round));
        expect_in_sync(video, *out, frame);
        auto facts = test::probe_media(*out);
        EXPECT_NEAR(facts.first("video")->duration, facts.first("audio")->duration, frame);
    }
    auto summary = events.named("phase://progress");
    EXPECT_NE(summary.back().payload["msg"].get<std::string>().find("完成"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, RenderSync,
    ::testing::Values(SyncCase{"counting.mp4", {.rate = "25"}},
                      SyncCase{"counting.mkv", {.rate = "30000/1001", .sample_rate = 44100, .channels = 2}, true},
                      SyncCase{"counting_vfr.mp4", {.rate = "50", .variable_rate = true}}),
    [](const auto& info) { return std::string(info.index == 0 ? "Mp4" : info.index == 1 ? "Mkv2997" : "VariableRate"); });

// The synthesized voice: at every beep of the output, the picture on screen is
// where the output timing says that moment of the piece comes from (the picture
// is re-timed to the piece's sound), within one frame. Unmuted rows hear the
// source's own beeps under short silent speech; muted rows hear the speech's
// own beep, 0.2 s into speech longer than the row, so the picture slows down.
namespace {

struct CloneSyncCase {
    std::string file;
    test::CountingVideoSpec spec;
    bool muted = false;
};

void PrintTo(const CloneSyncCase& c, std::ostream* os) { *os << c.file << (c.muted ? " muted" : ""); }

struct CloneSync : ::testing::TestWithParam<CloneSyncCase> {};

std::string speech_with_beep() {
    static const std::string mp3 = test::read_file(test::make_beeps(test::scratch_dir() / "f" / "beep.mp3", 1.2, {0.2}));
    return mp3;
}
std::string short_silence() {
    static const std::string mp3 = test::read_file(test::make_tone(test::scratch_dir() / "f" / "quiet.mp3", 0.3, 0, 24000));
    return mp3;
}

}  // namespace

TEST_P(CloneSync, EveryBeepMeetsThePictureItsPieceShowsThen) {
    const CloneSyncCase& c = GetParam();
    auto [video, frame, rate] = sync_source(c.file, c.spec, true);

    test::FakeVoice voice([&](const std::string&) { return c.muted ? speech_with_beep() : short_silence(); });
    auto rows = beep_rows();
    std::vector<SubLine> lines;
    for (auto& r : rows) {
        r.muted = c.muted;
        if (r.kind == TimelineKind::Subtitle) lines.push_back({r.text.value_or(""), 0, 0});
    }
    test::RecordingSink events;
    ProgressSink sink{&events, "job-sync"};
    for (int round = 0; round < 2; ++round) {  // the second render joins cached clips
        auto out = run_phase2_clone(sink, video, rows, lines, VoiceSource::CustomApi, "v", voice.config(), false, false);
        ASSERT_TRUE(out) << app_error_text(out.error());
        test::expect_constant_frame_rate(*out, rate, "round " + std::to_string(round));
        auto times = nlohmann::json::parse(test::read_file(work_dir_for(video) / "字幕" / "new_times_clone.json"));
        auto onsets = test::beep_onsets(*out);
        ASSERT_EQ(onsets.size(), c.muted ? rows.size() - 1 : static_cast<std::size_t>(kBeeps));  // the gap is silent
        std::vector<double> moments;
        for (double t : onsets) moments.push_back(test::source_moment(times, t));
        test::expect_shown(video, *out, onsets, moments, frame);
        auto facts = test::probe_media(*out);
        EXPECT_NEAR(facts.first("video")->duration, facts.first("audio")->duration, frame);
        EXPECT_NEAR(facts.first("video")->duration, times.back()["new_end"].get<double>(), frame);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CloneSync,
    ::testing::Values(CloneSyncCase{"counting.mp4", {.rate = "25"}, false},
                      CloneSyncCase{"counting.mp4", {.rate = "25"}, true},
                      CloneSyncCase{"counting.mkv", {.rate = "30000/1001", .sample_rate = 44100, .channels = 2}, true}),
    [](const auto& info) {
        return std::string(info.index == 0 ? "SourceSound" : info.index == 1 ? "Speech" : "SpeechMkv2997");
    });

// The re-recorded voice: a recording with a beep 0.3 s into each of its equal
// pieces, laid under muted rows whose pictures are re-timed to their piece. At
// every beep the picture on screen is where its row's cue says that moment of
// the row comes from, within one frame, however many rows came before.
namespace {

struct RecordingSync : ::testing::TestWithParam<SyncCase> {};

std::string recording_case_name(const ::testing::TestParamInfo<SyncCase>& info) {
    static const char* const names[] = {"Mp4", "Mkv2997", "MpegTs"};
    return names[info.index];
}

// Where in the source the output's moment `t` comes from, by the SRT's cues of the rows.
double row_moment(const std::string& srt, const std::vector<TimelineItem>& subtitle_rows, double t) {
    const auto cues = test::srt_cues(srt);
    for (std::size_t k = 0; k < cues.size(); ++k) {
        const auto [a, b] = cues[k];
        if (t >= a && t < b) {
            const auto& r = subtitle_rows.at(k);
            return r.start + (t - a) * (r.end - r.start) / (b - a);
        }
    }
    return -1;
}

}  // namespace

TEST_P(RecordingSync, EveryBeepMeetsThePictureItsRowShowsThen) {
    const SyncCase& c = GetParam();
    auto [video, frame, rate] = sync_source(c.file, c.spec, false);

    auto rows = beep_rows();
    std::vector<TimelineItem> subtitle_rows;
    std::vector<SubLine> lines;
    for (auto& r : rows) {
        r.muted = true;
        if (r.kind != TimelineKind::Subtitle) continue;
        subtitle_rows.push_back(r);
        lines.push_back({*r.text, 0, 0});
    }
    std::vector<double> beeps;
    for (std::size_t g = 0; g < subtitle_rows.size(); ++g) beeps.push_back(static_cast<double>(g) + 0.3);
    auto recording = test::make_beeps(test::scratch_dir() / "rec" / "voice.mp3",
                                      static_cast<double>(subtitle_rows.size()), beeps, 32000);

    test::RecordingSink events;
    ProgressSink sink{&events, "job-sync"};
    for (int round = 0; round < 2; ++round) {  // the second render joins cached clips
        auto out = run_recording(sink, video, rows, lines, recording, SubStyle{}, false, false);
        ASSERT_TRUE(out) << app_error_text(out.error());
        test::expect_constant_frame_rate(*out, rate, "round " + std::to_string(round));
        auto srt = test::read_file(fs::path(*out).replace_extension("srt"));
        auto onsets = test::beep_onsets(*out);
        ASSERT_EQ(onsets.size(), subtitle_rows.size());
        // The rows count from the source's start; its pictures are shown on its own timeline.
        const double source_start = test::probe_media(video).start;
        std::vector<double> moments;
        for (double t : onsets) moments.push_back(source_start + row_moment(srt, subtitle_rows, t));
        test::expect_shown(video, *out, onsets, moments, frame);
        auto facts = test::probe_media(*out);
        EXPECT_NEAR(facts.first("video")->duration, facts.first("audio")->duration, frame);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, RecordingSync,
    ::testing::Values(SyncCase{"counting.mp4", {.rate = "25"}},
                      SyncCase{"counting.mkv", {.rate = "30000/1001", .sample_rate = 44100, .channels = 2}},
                      SyncCase{"counting.ts", {.b_frames = true}}),  // its timeline starts at 1.48 s
    recording_case_name);
