// The layout of a piece (lengths, rates, the batch's arguments) and the in-process readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/piece_args.hpp"
#include "ffmpeg/piece_join.hpp"
#include "ffmpeg/piece_timing.hpp"
#include "ffmpeg/weld_args.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::ffmpeg;
namespace fs = std::filesystem;

TEST(PieceLayout, TimingIsWholePicturesWithTheSoundFramesCoveringThem) {
    struct Case {
        double seconds;
        FrameRate rate;
        PieceTiming want;
    } const cases[] = {
        // 1 s at 25 fps: 25 pictures, 44100 samples = 43.07 sound frames: 44 cover it, 43 lie inside.
        {1.0, {25, 1}, {25, 44, 43 * 1024, 42 * 1024, 1.0}},
        // 1 s at 29.97 fps: 30 pictures of 1001/30000 s, 44144.1 samples: 44 cover it, 43 inside.
        {1.0, {30000, 1001}, {30, 44, 43 * 1024, 42 * 1024, 1.001}},
        // The nearest whole picture: 0.06 s at 25 fps is 1.5 pictures -> 2.
        {0.06, {25, 1}, {2, 4, 3 * 1024, 2 * 1024, 0.08}},
        // Too short or unreadable: two sound frames must lie inside (2048 samples: 2 pictures at 25, 6 at 120).
        {0.001, {25, 1}, {2, 4, 3 * 1024, 2 * 1024, 0.08}},
        {std::nan(""), {120, 1}, {6, 3, 2 * 1024, 1024, 0.05}},
    };
    for (const auto& c : cases) {
        auto got = piece_timing(c.seconds, c.rate);
        EXPECT_EQ(got.pictures, c.want.pictures) << c.seconds;
        EXPECT_EQ(got.sound_frames, c.want.sound_frames) << c.seconds;
        EXPECT_EQ(got.sound_samples, c.want.sound_samples) << c.seconds;
        EXPECT_EQ(got.heard_samples, c.want.heard_samples) << c.seconds;
        EXPECT_NEAR(got.seconds, c.want.seconds, 1e-12) << c.seconds;
    }
    // However long, the piece is within half a picture of what was asked.
    for (double s : {0.5, 2.345, 61.0, 3600.0}) EXPECT_NEAR(piece_timing(s, {25, 1}).seconds, s, 0.02 + 1e-9);
}

TEST(PieceLayout, TheJoinKeepsTheSoundWithinHalfASoundFrameOfThePictures) {
    // Pieces of every length at two rates: the sound taken from each piece puts
    // the sound's running end within half a sound frame of the pictures' end,
    // never takes more than a piece holds, and a piece always holds enough.
    for (FrameRate rate : {FrameRate{25, 1}, FrameRate{30000, 1001}, FrameRate{60, 1}}) {
        std::vector<PieceFrames> pieces;
        for (int i = 0; i < 400; ++i) {
            auto t = piece_timing(0.05 + 0.0137 * i, rate);
            pieces.push_back({t.pictures, t.sound_frames});
        }
        auto taken = sound_frames_taken(pieces, rate);
        ASSERT_EQ(taken.size(), pieces.size());
        double pictures = 0, sound = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            pictures += static_cast<double>(pieces[i].pictures) / rate.value();
            sound += static_cast<double>(taken[i]) * 1024 / 44100.0;
            EXPECT_LE(taken[i], pieces[i].sound_frames) << i;
            // Either the frames inside the picture or one more: the heard sound is never cut.
            EXPECT_GE(taken[i] + 1, pieces[i].sound_frames) << i;
            EXPECT_LE(std::fabs(sound - pictures), 512 / 44100.0 + 1e-9) << rate.text() << " piece " << i;
        }
    }
    // A piece short of sound gives what it has; the next one catches up.
    EXPECT_EQ(sound_frames_taken({{25, 10}, {25, 80}}, {25, 1}), (std::vector<std::int64_t>{10, 76}));
}

TEST(PieceLayout, FrameRateFallsBackToTheAverageThenThirty) {
    EXPECT_EQ(piece_frame_rate({30000, 1001}, {0, 1}), (FrameRate{30000, 1001}));
    EXPECT_EQ(piece_frame_rate({90000, 1}, {24, 1}), (FrameRate{24, 1}));
    EXPECT_EQ(piece_frame_rate({0, 1}, {0, 0}), (FrameRate{30, 1}));
    EXPECT_EQ((FrameRate{30000, 1001}).text(), "30000/1001");
}

TEST(PieceLayout, OneSeekPerRunOnePictureEncoderAndOneSoundOutputPerPiece) {
    BatchCut batch;
    batch.source = "/v/talk.mp4";
    batch.rate = {25, 1};
    batch.encoder_threads = 2;
    batch.pieces = {{.start = 12.0, .subtitle = "/p/a.ass", .timing = piece_timing(1.0, batch.rate),
                     .output = "/p/a.mp4"},
                    {.start = 14.5, .speed = 2.0, .keep_sound = false, .timing = piece_timing(0.5, batch.rate),
                     .output = "/p/b.mp4"}};
    const auto [pictures, sounds, subtitle] = batch_cut_args(batch);
    // The source's decoder of the picture run takes the encoder's threads.
    EXPECT_EQ(std::vector<std::string>(pictures.begin(), pictures.begin() + 9),
              (std::vector<std::string>{"-y", "-ss", "12.0", "-t", pictures[4], "-threads", "2", "-i", "/v/talk.mp4"}));
    EXPECT_EQ(std::vector<std::string>(sounds.begin(), sounds.begin() + 7),
              (std::vector<std::string>{"-y", "-ss", "12.0", "-t", pictures[4], "-i", "/v/talk.mp4"}));
    for (const Args* args : {&pictures, &sounds}) EXPECT_EQ(std::count(args->begin(), args->end(), "-i"), 1);
    auto after = [](const Args& args, const std::string& flag) {
        return *(std::find(args.begin(), args.end(), flag) + 1);
    };
    // One picture encoder, a key picture where the second piece begins, split there into picture parts.
    EXPECT_EQ(std::count(pictures.begin(), pictures.end(), "libx264"), 1);
    EXPECT_EQ(std::count(pictures.begin(), pictures.end(), "aac"), 0);
    EXPECT_EQ(after(pictures, "-threads:v"), "2");
    EXPECT_EQ(after(pictures, "-force_key_frames"), "expr:eq(n,25)");
    EXPECT_EQ(after(pictures, "-segment_frames"), "25");
    EXPECT_EQ(after(pictures, "-reset_timestamps"), "1");
    EXPECT_EQ(pictures.back(), "/p/a_pictures_%03d.mp4");
    EXPECT_NE(after(pictures, "-filter_complex")
                  .find("[v0][v1]concat=n=2:v=1:a=0,settb=1/25,setpts=N,ass=/p/a_subtitles.ass[pictures]"),
              std::string::npos);
    // One subtitle for the run: the first piece's over its 25 pictures, none over the second's.
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(*subtitle, (RunSubtitle{"/p/a_subtitles.ass", {Path("/p/a.ass"), std::nullopt},
                                      {0, 25, 25 + batch.pieces[1].timing.pictures}, batch.rate}));
    // One sound output per piece, no picture encoder.
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "aac"), 2);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "libx264"), 0);
    EXPECT_EQ(sounds.back(), "/p/b_sound.mp4");
    // The silent piece takes nothing from the source's sound; times count from the seek.
    auto sound = batch_sound_graph(batch, 12.0);
    EXPECT_TRUE(sound.starts_with("[0:a]asplit=1[pa0];[pa0]atrim=start=0.023")) << sound;
    EXPECT_NE(sound.find(";anullsrc=r=44100:cl=stereo"), std::string::npos) << sound;
    auto picture = batch_picture_graph(batch, 12.0);
    EXPECT_NE(picture.find("trim=start=2.5:"), std::string::npos) << picture;
    EXPECT_NE(picture.find("setpts=(PTS-2.5/TB)/2"), std::string::npos) << picture;
    EXPECT_EQ(picture.find("[0:a]"), std::string::npos) << picture;
}

TEST(PieceLayout, PartsLieBesideTheirPiecesAndTheSplitPatternKeepsTheFolder) {
    const std::vector<Path> outputs = {"/t/50%/piece_0007.mp4", "/t/50%/piece_0009.mp4"};
    EXPECT_EQ(piece_parts(outputs, 1),
              (PieceParts{"/t/50%/piece_0007_pictures_001.mp4", "/t/50%/piece_0009_sound.mp4"}));
    BatchCut batch;
    batch.source = "/v/talk.mp4";
    batch.rate = {30, 1};
    batch.source_has_sound = false;
    batch.pieces = {{.start = 1.0, .timing = piece_timing(1.0, batch.rate), .output = outputs[0]}};
    const auto [pictures, sounds, subtitle] = batch_cut_args(batch);
    EXPECT_FALSE(subtitle);
    // A lone piece needs no split points; the folder's '%' is not read as a number.
    EXPECT_EQ(std::find(pictures.begin(), pictures.end(), "-segment_frames"), pictures.end());
    EXPECT_EQ(pictures.back(), "/t/50%%/piece_0007_pictures_%03d.mp4");
    // Without the source's sound the piece's sound is silence.
    EXPECT_TRUE(batch_sound_graph(batch, 1.0).starts_with("anullsrc=")) << batch_sound_graph(batch, 1.0);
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
    const auto [pictures, args, subtitle] = weld_batch_args(batch);
    // The speech is an input of the sound run only.
    EXPECT_EQ(std::count(pictures.begin(), pictures.end(), "-i"), 1);
    EXPECT_EQ(std::count(pictures.begin(), pictures.end(), "libx264"), 1);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 9),
              (std::vector<std::string>{"-y", "-ss", "12.0", "-t", args[4], "-i", "/v/talk.mp4", "-i", "/s/a.mp3"}));
    EXPECT_EQ(std::count(args.begin(), args.end(), "-i"), 2);
    EXPECT_EQ(std::count(args.begin(), args.end(), "aac"), 2);
    auto graph = weld_sound_graph(batch, 12.0);
    // The speech mixed with the denoised source under it, laid out like every piece.
    const auto t = piece_timing(1.6, batch.rate);
    EXPECT_NE(graph.find(fmt::format("[s0][b0]amix=inputs=2:duration=longest:normalize=0,apad=whole_len={0},"
                                     "atrim=end_sample={0},apad=whole_len={1},asetpts=(N+1024)/SR/TB[a0]",
                                     t.heard_samples, t.sound_samples)),
              std::string::npos)
        << graph;
    EXPECT_NE(graph.find("highpass=f=70"), std::string::npos) << graph;
    // The second piece is silent, its two seconds of picture played in about one.
    EXPECT_NE(graph.find("anullsrc=r=44100:cl=stereo,apad"), std::string::npos) << graph;
    EXPECT_NE(weld_picture_graph(batch, 12.0).find("setpts=(PTS-1/TB)/2,"), std::string::npos);
    // Without the source's sound nothing is mixed.
    batch.source_has_sound = false;
    EXPECT_EQ(weld_sound_graph(batch, 12.0).find("[0:a]"), std::string::npos);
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
