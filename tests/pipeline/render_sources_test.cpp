// Real recordings come in many shapes: timelines that do not start at 0
// (MPEG-TS, FLV), sound starting late, other rates and channel layouts, PCM
// sound in MOV, phone videos stored sideways with a rotation tag. Each shape,
// made from the counting fixture, renders like the plain MP4: both streams, the
// edit's length, every beep on its own picture (relative to the source's own
// sync), fresh and from cache; with the original and the synthesized voice. A
// video stored sideways renders like the same video stored upright: same size,
// the subtitle at the same place and size.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "ffmpeg/media_reader.hpp"
#include "pipeline/clone_fixture.hpp"
#include "pipeline/render/clone_render.hpp"
#include "pipeline/render/original_render.hpp"
#include "pipeline/render/render_output.hpp"
#include "pipeline/sync_checks.hpp"
#include "pipeline/work/work_folder.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::pipeline;
namespace fs = std::filesystem;

namespace {

constexpr int kBeeps = 3;
constexpr double kSeconds = 5.0;
// The portrait picture: tall enough that the burnt subtitle stays clear of the number strip.
constexpr int kPortraitWidth = 160;
constexpr int kPortraitHeight = 400;

fs::path dir() { return test::scratch_dir() / "shapes"; }

// The counting fixture beeping inside every kept row, landscape or portrait.
fs::path counting(const std::string& name, test::CountingVideoSpec spec) {
    spec.seconds = kSeconds;
    for (int k = 0; k < kBeeps; ++k) spec.beeps.push_back(test::beep_at(k));
    return test::make_counting_video(dir() / name, spec);
}

// Landscape, its pictures reordered as cameras write them (so an MPEG-TS or FLV copy starts late).
fs::path landscape(const std::string& name = "plain.mp4", test::CountingVideoSpec spec = {}) {
    spec.b_frames = true;
    return counting(name, spec);
}

const fs::path& upright() {
    static const fs::path made = counting("upright.mp4", {.width = kPortraitWidth, .height = kPortraitHeight});
    return made;
}

fs::path copied_into(const std::string& name, const std::vector<std::string>& how) {
    std::vector<std::string> args = {"-i", landscape().string()};
    args.insert(args.end(), how.begin(), how.end());
    return test::remake(dir() / name, args);
}

struct Shape {
    std::string name;
    std::function<fs::path()> make;
    bool portrait = false;  // shown 160x400, subtitles burnt in and compared with the upright source's
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

std::vector<Shape> shapes() {
    return {
        {"MpegTs", [] { return copied_into("shape.ts", {"-c", "copy"}); }},
        {"Flv", [] { return copied_into("shape.flv", {"-c", "copy"}); }},
        {"SoundLate",
         [] {
             const auto plain = landscape().string();
             return test::remake(dir() / "late.mp4",
                                 {"-i", plain, "-itsoffset", "0.28", "-i", plain, "-map", "0:v", "-map", "1:a", "-c", "copy"});
         }},
        {"Mono48k", [] { return landscape(); }},
        {"Surround51", [] { return landscape("surround.mp4", {.sample_rate = 48000, .channels = 6}); }},
        {"MovPcm", [] { return copied_into("pcm.mov", {"-c:v", "copy", "-c:a", "pcm_s16le"}); }},
        {"Turned90", [] { return test::make_turned_copy(upright(), dir() / "turned90.mp4", 90); }, true},
        {"Turned270", [] { return test::make_turned_copy(upright(), dir() / "turned270.mp4", 270); }, true},
        {"Upright", [] { return upright(); }, true},
    };
}

struct RenderSources : ::testing::TestWithParam<Shape> {};

double frame_of(const fs::path& video) {
    auto layout = ffmpeg::read_source_layout(video);
    if (!layout) throw std::runtime_error(app_error_text(layout.error()));
    return 1.0 / ffmpeg::piece_frame_rate(*layout).value();
}

// The edit's length: every kept row at its speed.
double edit_seconds(const std::vector<TimelineItem>& rows) {
    double total = 0.0;
    for (const auto& r : rows) total += (r.end - r.start) / r.speed;
    return total;
}

// One picture and one sound stream, each lasting `seconds`.
void expect_streams(const fs::path& output, double seconds, double frame) {
    auto facts = test::probe_media(output);
    ASSERT_EQ(facts.count("video"), 1u) << output;
    ASSERT_EQ(facts.count("audio"), 1u) << output;
    EXPECT_NEAR(facts.first("video")->duration, seconds, frame) << output;
    EXPECT_NEAR(facts.first("audio")->duration, seconds, frame) << output;
}

// Where the burnt subtitle of the first row sits in an output.
test::PixelBox subtitle_box(const fs::path& output) {
    auto facts = test::probe_media(output);
    const int width = facts.first("video")->width;
    // Yellow letters over the grey picture; the number strip at the top left out.
    return test::bright_box(test::grey_frame(output, 0.4), width, 180, 16);
}

// Shown upright, the subtitle inside the picture; where given, at the upright source's place and size.
void expect_portrait(const fs::path& output, const std::optional<test::PixelBox>& upright_box) {
    auto facts = test::probe_media(output);
    EXPECT_EQ(facts.first("video")->width, kPortraitWidth);
    EXPECT_EQ(facts.first("video")->height, kPortraitHeight);
    auto box = subtitle_box(output);
    ASSERT_FALSE(box.empty()) << output;
    EXPECT_GT(box.left, 0);
    EXPECT_LT(box.right, kPortraitWidth - 1);
    EXPECT_NEAR(box.bottom, kPortraitHeight - 220, 12);  // the default style's bottom margin
    if (!upright_box) return;
    EXPECT_NEAR(box.left, upright_box->left, 2);
    EXPECT_NEAR(box.right, upright_box->right, 2);
    EXPECT_NEAR(box.top, upright_box->top, 2);
    EXPECT_NEAR(box.bottom, upright_box->bottom, 2);
}

std::string short_silence() {
    static const std::string mp3 = test::read_file(test::make_tone(dir() / "quiet.mp3", 0.3, 0, 24000));
    return mp3;
}

}  // namespace

TEST_P(RenderSources, RendersLikeThePlainMp4) {
    const Shape& shape = GetParam();
    const fs::path video = shape.make();
    const double frame = frame_of(video);
    const auto rows = test::beep_rows(kBeeps);
    test::RecordingSink events;
    ProgressSink sink{&events, "job-shape"};

    // The subtitle's place in the same video stored upright.
    std::optional<test::PixelBox> upright_box;
    if (shape.portrait && video != upright()) {
        auto reference = run_phase2_original(sink, upright(), rows, SubStyle{}, true, false);
        ASSERT_TRUE(reference) << app_error_text(reference.error());
        upright_box = subtitle_box(*reference);
        ASSERT_FALSE(upright_box->empty());
    }

    for (int round = 0; round < 2; ++round) {  // the second render joins the same pieces, cached
        SCOPED_TRACE(round == 0 ? "original voice" : "original voice from cache");
        auto out = run_phase2_original(sink, video, rows, SubStyle{}, shape.portrait, false);
        ASSERT_TRUE(out) << app_error_text(out.error());
        expect_streams(*out, edit_seconds(rows), 2 * frame);
        if (round == 1) {
            const std::string all = std::to_string(rows.size());
            auto messages = events.progress_messages();
            EXPECT_NE(std::find(messages.begin(), messages.end(),
                                "✅ 片段处理完成：共 " + all + " 段，" + all + " 段命中缓存（跳过切割）"),
                      messages.end());
            break;
        }
        test::expect_in_sync(video, *out, frame, kBeeps);
        if (shape.portrait && !upright_box) upright_box = subtitle_box(*out);  // the upright source itself
        if (shape.portrait) expect_portrait(*out, upright_box);
    }

    SCOPED_TRACE("synthesized voice");
    test::FakeVoice voice([](const std::string&) { return short_silence(); });
    std::vector<SubLine> lines;
    for (const auto& r : rows)
        if (r.kind == TimelineKind::Subtitle) lines.push_back({r.text.value_or(""), 0, 0});
    auto out = run_phase2_clone(sink, video, rows, lines, VoiceSource::CustomApi, "v", voice.config(), shape.portrait,
                                false);
    ASSERT_TRUE(out) << app_error_text(out.error());
    auto times = nlohmann::json::parse(test::read_file(work_dir_for(video) / "字幕" / "new_times_clone.json"));
    expect_streams(*out, times.back()["new_end"].get<double>(), 2 * frame);
    auto onsets = test::beep_onsets(*out);
    ASSERT_EQ(onsets.size(), static_cast<std::size_t>(kBeeps));
    // The timing counts from the source's start; its pictures are shown on its own timeline.
    const double source_start = test::probe_media(video).start;
    std::vector<double> moments;
    for (double t : onsets) moments.push_back(source_start + test::source_moment(times, t));
    test::expect_shown(video, *out, onsets, moments, frame);
    if (shape.portrait) expect_portrait(*out, std::nullopt);  // the clip's own subtitle layout
}

INSTANTIATE_TEST_SUITE_P(Shapes, RenderSources, ::testing::ValuesIn(shapes()),
                         [](const auto& info) { return info.param.name; });

// ffmpeg can end well and still leave a picture out. A stand-in ffmpeg runs the
// real one with the source's picture dropped from every piece.
namespace {

fs::path spoiling_ffmpeg() {
    const fs::path tools = test::scratch_dir() / "tools";
    const fs::path script = tools / "spoil.py";
    test::write_file(script, "import os, sys\n"
                             "args = sys.argv[1:]\n"
                             "args = [a.replace('[0:v]split=', '[0:v]trim=start=99999,split=') for a in args]\n"
                             "os.execv('" + test::system_ffmpeg() + "', ['ffmpeg'] + args)\n");
    test::write_fake_tool(tools, "ffmpeg", "exec python3 '" + script.string() + "' \"$@\"");
    fs::create_symlink(test::system_ffprobe(), tools / "ffprobe");
    return tools / "ffmpeg";
}

}  // namespace

TEST(RenderSourcesSpoiled, PieceWithoutPictureFailsNamedAndIsNotCached) {
    const fs::path video = landscape();
    test::configure_ffmpeg_path(spoiling_ffmpeg().string());
    test::RecordingSink events;
    ProgressSink sink{&events, "job-spoiled"};
    auto out = run_phase2_original(sink, video, test::beep_rows(kBeeps), SubStyle{}, false, false);
    ASSERT_FALSE(out);
    const std::string text = app_error_text(out.error());
    EXPECT_NE(text.find("片段 orig_"), std::string::npos) << text;
    EXPECT_NE(text.find("缺少画面"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir() / "plain_原声.mp4"));
    std::size_t cached = 0;
    for (const auto& e : fs::directory_iterator(work_dir_for(video) / PIECES_DIR)) cached += e.is_regular_file();
    EXPECT_EQ(cached, 0u);
}

TEST(RenderSourcesSpoiled, AnOutputThatIsNotWholeIsNotPutInPlace) {
    // The join runs in-process; what it hands over is checked before it is moved.
    const fs::path made = test::make_test_video(dir() / "joined.mp4", test::VideoSpec{.seconds = 2.0});
    const fs::path sound_only = test::remake(dir() / "sound_only.mp4", {"-i", made.string(), "-vn", "-c", "copy"});
    struct Case {
        fs::path file;
        double planned;
        std::string starts;
    };
    for (const Case& c : {Case{sound_only, 2.0, "ffmpeg: 成片没有画面，未输出"},
                          Case{made, 5.0, "ffmpeg: 成片时长不符"}}) {
        SCOPED_TRACE(c.file.filename().string());
        const fs::path output = dir() / "out" / "plain_原声.mp4";
        auto delivered = deliver_render(c.file, output, {SubLine{"句0", 0.0, 1.0}}, c.planned);
        ASSERT_FALSE(delivered);
        EXPECT_TRUE(app_error_text(delivered.error()).starts_with(c.starts)) << app_error_text(delivered.error());
        EXPECT_FALSE(fs::exists(output));
        EXPECT_FALSE(fs::exists(dir() / "out" / "plain_原声.srt"));
        EXPECT_TRUE(fs::exists(c.file));
    }
}
