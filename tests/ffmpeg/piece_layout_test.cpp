// The layout of a piece (lengths, rates, the batch's arguments) and the in-process readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/piece_args.hpp"
#include "ffmpeg/piece_timing.hpp"
#include "ffmpeg/weld_args.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::ffmpeg;
namespace fs = std::filesystem;

TEST(PieceLayout, TimingIsAWholeNumberOfSoundFramesCoveredByPictures) {
    struct Case {
        double seconds;
        FrameRate rate;
        PieceTiming want;
    } const cases[] = {
        // 1 s: 43.07 frames of 1024 samples -> 43; 0.99846 s; 25 pictures.
        {1.0, {25, 1}, {43, 42 * 1024, 25, 43 * 1024 / 44100.0}},
        // The same length at 29.97 fps needs 30 pictures (0.99846 * 29.97 = 29.92).
        {1.0, {30000, 1001}, {43, 42 * 1024, 30, 43 * 1024 / 44100.0}},
        // Too short or unreadable: the two frames a piece needs at least.
        {0.001, {25, 1}, {2, 1024, 2, 2048 / 44100.0}},
        {std::nan(""), {25, 1}, {2, 1024, 2, 2048 / 44100.0}},
    };
    for (const auto& c : cases) EXPECT_EQ(piece_timing(c.seconds, c.rate), c.want) << c.seconds;
    // However long, the piece is within half a sound frame of what was asked.
    for (double s : {0.5, 2.345, 61.0, 3600.0}) EXPECT_NEAR(piece_timing(s, {25, 1}).seconds, s, 512 / 44100.0 + 1e-9);
}

TEST(PieceLayout, FrameRateFallsBackToTheAverageThenThirty) {
    EXPECT_EQ(piece_frame_rate({30000, 1001}, {0, 1}), (FrameRate{30000, 1001}));
    EXPECT_EQ(piece_frame_rate({90000, 1}, {24, 1}), (FrameRate{24, 1}));
    EXPECT_EQ(piece_frame_rate({0, 1}, {0, 0}), (FrameRate{30, 1}));
    EXPECT_EQ((FrameRate{30000, 1001}).text(), "30000/1001");
}

TEST(PieceLayout, OneSeekOneInputAndOneMarkedOutputPerPiece) {
    BatchCut batch;
    batch.source = "/v/talk.mp4";
    batch.rate = {25, 1};
    batch.encoder_threads = 2;
    batch.pieces = {{.start = 12.0, .timing = piece_timing(1.0, batch.rate), .output = "/p/a.mp4"},
                    {.start = 14.5, .speed = 2.0, .keep_sound = false, .timing = piece_timing(0.5, batch.rate),
                     .output = "/p/b.mp4"}};
    auto args = batch_cut_args(batch);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 7),
              (std::vector<std::string>{"-y", "-ss", "12.0", "-t", args[4], "-i", "/v/talk.mp4"}));
    EXPECT_EQ(std::count(args.begin(), args.end(), "-i"), 1);
    EXPECT_EQ(std::count(args.begin(), args.end(), "comment=zentrik piece 2"), 2);
    EXPECT_EQ(args.back(), "/p/b.mp4");
    // The silent piece takes nothing from the source's sound; times count from the seek.
    auto graph = batch_filter_graph(batch, 12.0);
    EXPECT_NE(graph.find("[0:a]asplit=1[pa0]"), std::string::npos) << graph;
    EXPECT_NE(graph.find("trim=start=2.5:"), std::string::npos) << graph;
    EXPECT_NE(graph.find("setpts=(PTS-2.5/TB)/2"), std::string::npos) << graph;
    EXPECT_NE(graph.find("anullsrc=r=44100:cl=stereo"), std::string::npos) << graph;
}

TEST(PieceLayout, ReadersTellSourcesAndOurOwnPiecesApart) {
    auto dir = test::scratch_dir();
    auto mkv = test::make_test_video(dir / "s.mkv", test::VideoSpec{.seconds = 1.0, .fps = 30});
    auto layout = read_source_layout(mkv);
    ASSERT_TRUE(layout) << app_error_text(layout.error());
    EXPECT_TRUE(layout->has_video && layout->has_sound);
    EXPECT_EQ(piece_frame_rate(layout->base_rate, layout->average_rate), (FrameRate{30, 1}));
    auto silent = read_source_layout(test::make_test_video(dir / "n.mp4", test::VideoSpec{.seconds = 1.0, .audio = false}));
    ASSERT_TRUE(silent);
    EXPECT_FALSE(silent->has_sound);

    // A video this program did not cut, a missing file and a text file are no pieces.
    EXPECT_FALSE(read_piece_length(mkv));
    EXPECT_FALSE(read_piece_length(dir / "none.mp4"));
    test::write_file(dir / "t.mp4", "text");
    EXPECT_FALSE(read_piece_length(dir / "t.mp4"));
    EXPECT_FALSE(read_source_layout(dir / "t.mp4"));
}

TEST(WeldLayout, ClipsLastTheirSpeechAfterThePrimingFrameOrTheirSpan) {
    const double priming = 1024 / 44100.0;
    EXPECT_DOUBLE_EQ(weld_seconds(1.5, true, false, 2.0), 1.5 + priming);
    EXPECT_DOUBLE_EQ(weld_seconds(1.5, true, true, 2.0), 2.0);
    EXPECT_DOUBLE_EQ(weld_seconds(2.5, true, true, 2.0), 2.5 + priming);
    EXPECT_DOUBLE_EQ(weld_seconds(2.0, false, false, 4.0), 2.0);  // a gap's silence
    EXPECT_DOUBLE_EQ(weld_seconds(2.0, false, true, 4.0), 4.0);
}

TEST(WeldLayout, OneSeekAndOneInputPerSpeech) {
    WeldBatch batch;
    batch.source = "/v/talk.mp4";
    batch.rate = {25, 1};
    batch.pieces = {{.start = 12.0, .span = 1.0, .speech = "/s/a.mp3", .mix_source = true, .denoise_source = true,
                     .timing = piece_timing(1.6, batch.rate), .output = "/p/a.mov"},
                    {.start = 13.0, .span = 2.0, .timing = piece_timing(1.0, batch.rate), .output = "/p/b.mov"}};
    auto args = weld_batch_args(batch);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 9),
              (std::vector<std::string>{"-y", "-ss", "12.0", "-t", args[4], "-i", "/v/talk.mp4", "-i", "/s/a.mp3"}));
    EXPECT_EQ(std::count(args.begin(), args.end(), "-i"), 2);
    EXPECT_EQ(std::count(args.begin(), args.end(), "comment=zentrik piece 2"), 2);
    EXPECT_EQ(std::count(args.begin(), args.end(), "aac"), 2);
    auto graph = weld_filter_graph(batch, 12.0);
    // The speech mixed with the denoised source under it, laid out like every piece.
    const auto n = piece_timing(1.6, batch.rate).sound_samples;
    EXPECT_NE(graph.find(fmt::format("[s0][b0]amix=inputs=2:duration=longest:normalize=0,apad=whole_len={0},"
                                     "atrim=end_sample={0},asetpts=(N+1024)/SR/TB[a0]",
                                     n)),
              std::string::npos)
        << graph;
    EXPECT_NE(graph.find("highpass=f=70"), std::string::npos) << graph;
    // The second piece is silent, its two seconds of picture played in about one.
    EXPECT_NE(graph.find("anullsrc=r=44100:cl=stereo,apad"), std::string::npos) << graph;
    EXPECT_NE(graph.find("setpts=(PTS-1/TB)/2.0"), std::string::npos) << graph;
    // Without the source's sound nothing is mixed.
    batch.source_has_sound = false;
    EXPECT_EQ(weld_filter_graph(batch, 12.0).find("[0:a]"), std::string::npos);
}

TEST(SoundLength, DecodedLengthLeavesTheEncoderPaddingOut) {
    // An MP3's container counts the encoder's priming and padding; the decoded sound does not.
    auto mp3 = test::make_tone(test::scratch_dir() / "t.mp3", 0.537, 440, 32000);
    auto decoded = read_sound_length(mp3);
    ASSERT_TRUE(decoded) << app_error_text(decoded.error());
    EXPECT_NEAR(*decoded, 0.537, 0.0005);
    auto wav = test::make_tone(test::scratch_dir() / "t.wav", 1.25, 440, 44100, 2);
    EXPECT_NEAR(*read_sound_length(wav), 1.25, 1e-6);
    EXPECT_FALSE(read_sound_length(test::make_test_video(test::scratch_dir() / "n.mp4",
                                                         test::VideoSpec{.seconds = 1.0, .audio = false})));
    EXPECT_FALSE(read_sound_length(test::scratch_dir() / "none.mp3"));
}
