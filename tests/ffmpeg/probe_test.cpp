/*
 * Tests the ffprobe JSON readers and the calls that run ffprobe. The ProbeJson suites feed
 * hand-built JSON to json_f64, json_u32, frame_rate_from_text, duration_from_probe and
 * video_info_from_probe, with no process started. The Probe suite makes real media in the scratch
 * folder with the fixture helpers. It then installs a fake ffprobe whose output is not JSON.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ffmpeg/probe.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::ffmpeg;
using nlohmann::json;

// Numbers and numeric text are accepted, with surrounding blanks trimmed, even an ideographic
// space (U+3000). Every other JSON kind reads as 0.0, as does unparsable text.
TEST(ProbeJson, NumbersFromValues) {
    struct F64 {
        json v;
        double expected;
    } const f64_cases[] = {
        {json(12), 12.0},          {json(-3), -3.0},        {json(2.5), 2.5},       {json("12.5 "), 12.5},
        {json("\u3000+4e1"), 40.0}, {json("abc"), 0.0},      {json(nullptr), 0.0},   {json(true), 0.0},
        {json::array({1}), 0.0},    {json(""), 0.0},
    };
    for (const auto& c : f64_cases) EXPECT_EQ(json_f64(c.v), c.expected) << c.v.dump();
    // Kept apart from the table because EXPECT_EQ can never match NaN with NaN.
    EXPECT_TRUE(std::isnan(json_f64(json("NaN"))));

    // nullopt marks a rejected value. The float 1920.0 is rejected although it is whole.
    // 4294967296 is one past the 32-bit maximum, and a single leading plus is allowed where "++1"
    // is not.
    struct U32 {
        json v;
        std::optional<std::uint32_t> expected;
    } const u32_cases[] = {
        {json(1920), 1920u},        {json(0), 0u},                    {json(4294967295u), 4294967295u},
        {json(4294967296u), std::nullopt}, {json(-1), std::nullopt}, {json(1920.0), std::nullopt},
        {json("+1920"), 1920u},     {json(" 1080 "), 1080u},          {json("-1920"), std::nullopt},
        {json("1920.0"), std::nullopt}, {json("+"), std::nullopt},    {json(""), std::nullopt},
        {json("4294967296"), std::nullopt}, {json("++1"), std::nullopt}, {json(true), std::nullopt},
        {json(nullptr), std::nullopt},
    };
    for (const auto& c : u32_cases) EXPECT_EQ(json_u32(c.v), c.expected) << c.v.dump();
}

// Unparsable text, an empty text and "0/0" fall back to 30.0, while "0/1" gives 0.0. The default
// covers an unreadable rate, not a rate of zero. 30000/1001 divides to 29.97002997002997.
TEST(ProbeJson, FrameRates) {
    struct Case {
        const char* text;
        double fps;
    } const cases[] = {
        {"25/1", 25.0}, {"30000/1001", 29.97002997002997}, {"25", 25.0}, {" 24 / 1 ", 24.0},
        {"0/0", 30.0},  {"x/1", 30.0},  {"1/x", 30.0}, {"abc", 30.0}, {"0/1", 0.0}, {"", 30.0},
    };
    for (const auto& c : cases) EXPECT_EQ(frame_rate_from_text(c.text), c.fps) << c.text;
}

TEST(ProbeJson, DurationAndVideoFacts) {
    EXPECT_EQ(duration_from_probe(json::parse(R"({"format":{"duration":"12.5 "}})")), 12.5);
    // A null duration reads as 0.0, but a missing key fails with an error that app_error_text
    // prefixes with "ffmpeg: ".
    EXPECT_EQ(duration_from_probe(json::parse(R"({"format":{"duration":null}})")), 0.0);
    auto missing = duration_from_probe(json::parse(R"({"format":{}})"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(app_error_text(missing.error()), "ffmpeg: ffprobe 未返回 format.duration");

    // Only the first video stream counts: the audio stream is skipped and the 640x480 stream
    // ignored. "+1920" parses, but the float height 1080.0 is rejected by json_u32, leaving height
    // 0.
    auto info = video_info_from_probe("v.mp4", json::parse(R"({"format":{"duration":"3.0"},"streams":[
        {"codec_type":"audio"},
        {"codec_type":"video","width":"+1920","height":1080.0,"r_frame_rate":"30000/1001"},
        {"codec_type":"video","width":640,"height":480,"r_frame_rate":"25/1"}]})"));
    EXPECT_EQ(info, (VideoInfo{"v.mp4", 3.0, 1920, 0, 29.97002997002997}));
    // A rate given as a number is not a text: "0/1".
    info = video_info_from_probe("v", json::parse(R"({"streams":[{"codec_type":"video","r_frame_rate":25}]})"));
    EXPECT_EQ(info, (VideoInfo{"v", 0.0, 0, 0, 0.0}));
    // With no video stream, size and fps stay zero while the duration is still read.
    EXPECT_EQ(video_info_from_probe("a", json::parse(R"({"format":{"duration":"1.5"},"streams":[]})")),
              (VideoInfo{"a", 1.5, 0, 0, 0.0}));
}

// The size is the one the picture is shown at: a stream stored a quarter turn
// off (a phone's portrait video) has width and height swapped.
TEST(ProbeJson, ShownSizeOfTurnedStreams) {
    // Rotation is read from any side_data_list entry, even a text "-270" in an entry without a
    // type, or from a "rotate" tag. Quarter turns swap the sides, half turns do not, and an
    // unreadable tag leaves the size alone.
    struct Case {
        const char* stream_extra;
        std::uint32_t width, height;
    } const cases[] = {
        {"", 640, 360},
        {R"(,"side_data_list":[{"side_data_type":"Display Matrix","rotation":-90}])", 360, 640},
        {R"(,"side_data_list":[{"side_data_type":"Display Matrix","rotation":90}])", 360, 640},
        {R"(,"side_data_list":[{"side_data_type":"Display Matrix","rotation":270}])", 360, 640},
        {R"(,"side_data_list":[{"side_data_type":"Display Matrix","rotation":180}])", 640, 360},
        {R"(,"side_data_list":[{"side_data_type":"Display Matrix","rotation":-180}])", 640, 360},
        {R"(,"side_data_list":[{"side_data_type":"Stereo 3D"},{"rotation":"-270"}])", 360, 640},
        {R"(,"tags":{"rotate":"90"})", 360, 640},
        {R"(,"tags":{"rotate":"180"})", 640, 360},
        {R"(,"tags":{"rotate":"abc"})", 640, 360},
    };
    for (const auto& c : cases) {
        // stream_extra is spliced in just before the stream's closing brace, so each case adds
        // fields to the same 640x360 stream.
        auto doc = json::parse(std::string(R"({"streams":[{"codec_type":"video","width":640,"height":360)") +
                               c.stream_extra + "}]}");
        auto info = video_info_from_probe("p.mp4", doc);
        EXPECT_EQ(info.width, c.width) << c.stream_extra;
        EXPECT_EQ(info.height, c.height) << c.stream_extra;
    }
}

TEST(Probe, RealVideoAndAudioFiles) {
    // The folder name carries non-ASCII text and an apostrophe, so every path handed to ffprobe
    // contains both.
    auto dir = zn::test::scratch_dir() / "媒体 it's";
    auto video = zn::test::make_test_video(dir / "clip.mp4", 2.0);
    auto info = probe_video(video);
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_EQ(info->path, video.string());
    EXPECT_EQ(info->width, 320u);
    EXPECT_EQ(info->height, 240u);
    EXPECT_EQ(info->fps, 25.0);
    EXPECT_NEAR(info->duration, 2.0, 0.1);

    // Stored 240x320 with a quarter-turn tag: shown as the original, 320x240.
    auto turned = zn::test::make_turned_copy(video, dir / "turned.mp4", 90);
    // Confirms the fixture really stores the turned copy 240 wide before testing that probe_video
    // swaps it back.
    ASSERT_EQ(zn::test::probe_media(turned).first("video")->width, 240);
    auto t = probe_video(turned);
    ASSERT_TRUE(t) << t.error().text();
    EXPECT_EQ(t->width, 320u);
    EXPECT_EQ(t->height, 240u);

    auto audio = zn::test::make_tone(dir / "tone.mp3", 1.5);
    // An audio-only file still probes successfully, with zero size and fps.
    auto a = probe_video(audio);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width, 0u);
    EXPECT_EQ(a->height, 0u);
    EXPECT_EQ(a->fps, 0.0);
    EXPECT_NEAR(a->duration, 1.5, 0.1);
    auto d = probe_duration(audio);
    ASSERT_TRUE(d);
    EXPECT_NEAR(*d, 1.5, 0.1);

    // A missing file fails through ffprobe's exit code 1, followed by its message.
    auto gone = probe_duration(dir / "missing.mp4");
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().text().starts_with("ffprobe 退出码 1: ")) << gone.error().text();
}

TEST(Probe, OutputThatIsNotJsonFails) {
    auto cfg = zn::test::scratch_dir() / "cfg";
    // The fake ffprobe is written beside the configured ffmpeg path, where discovery looks for it.
    zn::test::write_fake_tool(cfg, "ffprobe", "echo 'not json'");
    zn::test::configure_ffmpeg_path((cfg / "ffmpeg").string());
    auto d = probe_duration("x.mp4");
    auto v = probe_video("x.mp4");
    ASSERT_FALSE(d);
    ASSERT_FALSE(v);
    // Both calls surface the same Ffmpeg-kind error carrying the JSON parser's message.
    for (const auto& e : {d.error(), v.error()}) {
        EXPECT_EQ(e.kind(), AppError::Kind::Ffmpeg);
        EXPECT_EQ(e.text(), "ffprobe 输出非法 JSON: expected ident at line 1 column 1");
    }
}
