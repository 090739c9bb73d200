#include <gtest/gtest.h>

#include "ffmpeg/media_reader.hpp"
#include "job_control/job_control.hpp"
#include "pipeline/pieces/original_pieces.hpp"
#include "pipeline/pieces/piece_builder.hpp"
#include "subtitle/ass.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::pipeline;
namespace fs = std::filesystem;

namespace {

// A folder name that needs escaping in a filter graph.
const fs::path kFolder = "课程 [1], A'B:C";

struct PieceBuilder : ::testing::Test {
    fs::path dir = test::scratch_dir() / kFolder;
    fs::path video = dir / "talk.mp4";
    OrigPieceSettings settings{"md5", "fp", true, false};
    ffmpeg::FrameRate rate{25, 1};

    void SetUp() override {
        test::make_test_video(video, test::VideoSpec{.seconds = 4.0, .sample_rate = 48000, .channels = 1});
    }

    // A burnt subtitle row, a gap at double speed and a muted row, cut into `out`.
    std::vector<ffmpeg::PieceCut> cuts(const fs::path& out) {
        std::vector<TimelineItem> rows = {
            {TimelineKind::Subtitle, 0.2, 1.2, "第一句", true, 1.0, false, false, false},
            {TimelineKind::Gap, 1.2, 2.2, std::nullopt, true, 2.0, false, false, false},
            {TimelineKind::Subtitle, 2.2, 3.1, "第二句", true, 1.0, true, false, false},
        };
        fs::create_directories(out);
        std::vector<ffmpeg::PieceCut> list;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            auto piece = plan_orig_piece(rows[k], k, settings);
            std::optional<fs::path> ass;
            if (piece->burn) {
                ass = out / "sub.ass";
                test::write_file(*ass, subtitle::build_ass({SubLine{*rows[k].text, 0.0, 36000.0}}, SubStyle{}, 320, 240));
            }
            list.push_back(orig_piece_cut(*piece, settings, rate, ass, out / piece->file_name));
        }
        return list;
    }

    PieceBatch batch_of(const std::vector<ffmpeg::PieceCut>& pieces, std::vector<std::size_t> ids) {
        PieceBatch b;
        b.cut.source = video;
        b.cut.rate = rate;
        b.cut.pieces = pieces;
        b.ids = std::move(ids);
        return b;
    }
};

}  // namespace

TEST_F(PieceBuilder, OneRunForSeveralRowsCutsTheSamePiecesAsOneRunEach) {
    auto together = cuts(dir / "together");
    auto apart = cuts(dir / "apart");
    std::vector<std::size_t> built;
    ASSERT_TRUE(build_piece_batches({batch_of(together, {0, 1, 2})}, 2, dir, [&](std::size_t id) { built.push_back(id); }));
    EXPECT_EQ(built, (std::vector<std::size_t>{0, 1, 2}));
    std::vector<PieceBatch> singles;
    for (std::size_t i = 0; i < apart.size(); ++i) singles.push_back(batch_of({apart[i]}, {i}));
    ASSERT_TRUE(build_piece_batches(singles, 2, dir, nullptr));

    for (std::size_t i = 0; i < together.size(); ++i) {
        auto a = ffmpeg::read_piece_length(together[i].output);
        auto b = ffmpeg::read_piece_length(apart[i].output);
        ASSERT_TRUE(a && b) << i;
        EXPECT_DOUBLE_EQ(*a, *b);
        EXPECT_DOUBLE_EQ(*a, together[i].timing.seconds);
        auto fa = test::probe_media(together[i].output), fb = test::probe_media(apart[i].output);
        EXPECT_NEAR(fa.first("video")->duration, fb.first("video")->duration, 0.04) << i;
        EXPECT_NEAR(fa.first("video")->duration, *a, 0.04) << i;
        EXPECT_EQ(fa.first("audio")->sample_rate, 44100);
        EXPECT_EQ(fa.first("audio")->channels, 2);
    }
    // 1 s of row, 1 s of gap at double speed, 0.9 s of muted row.
    EXPECT_NEAR(together[1].timing.seconds, 0.5, 0.5 / rate.value() + 1e-9);
    // The subtitle is burnt in, also from a folder whose name needs escaping.
    auto plain = test::grey_frame(video, 0.7);
    EXPECT_GT(test::pixels_differing(test::grey_frame(together[0].output, 0.5), plain), 300u);
    EXPECT_GT(test::pixels_differing(test::grey_frame(apart[0].output, 0.5), plain), 300u);
}

TEST_F(PieceBuilder, EveryPictureOfARunShowsItsOwnPiecesSubtitle) {
    // At 29.97 pictures a second no piece starts on a whole centisecond.
    rate = {30000, 1001};
    auto together = cuts(dir / "together");
    auto apart = cuts(dir / "apart");
    ASSERT_TRUE(build_piece_batches({batch_of(together, {0, 1, 2})}, 1, dir, nullptr));
    std::vector<PieceBatch> singles;
    for (std::size_t i = 0; i < apart.size(); ++i) singles.push_back(batch_of({apart[i]}, {i}));
    ASSERT_TRUE(build_piece_batches(singles, 2, dir, nullptr));
    // The first and last picture of each piece as when the piece is cut alone:
    // the first subtitle, none over the gap, the second subtitle.
    for (std::size_t i = 0; i < together.size(); ++i) {
        const double n = static_cast<double>(together[i].timing.pictures);
        // A frame is read from the first one that starts at or after the moment asked.
        for (double t : {0.0, (n - 1) / rate.value() - 0.002}) {
            SCOPED_TRACE(std::to_string(i) + " at " + std::to_string(t));
            const std::string run = test::grey_frame(together[i].output, t);
            ASSERT_EQ(run.size(), 320u * 240u);
            EXPECT_LT(test::pixels_differing(run, test::grey_frame(apart[i].output, t)), 60u);
        }
    }
}

TEST_F(PieceBuilder, ACancelStopsBetweenBatchesAndLeavesOnlyWholePieces) {
    auto list = cuts(dir / "out");
    std::vector<PieceBatch> batches;
    for (std::size_t i = 0; i < list.size(); ++i) batches.push_back(batch_of({list[i]}, {i}));
    auto r = build_piece_batches(batches, 1, dir / "out", [](std::size_t) { cancel_job(); });
    clear_job_flags();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is_cancelled());
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir / "out"))
        if (e.path().extension() == ".mp4") left.push_back(e.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], list[0].output);
    EXPECT_TRUE(ffmpeg::read_piece_length(left[0]));
}

TEST_F(PieceBuilder, AFailedBatchIsCutAgainPieceByPieceAndNamesThePiece) {
    auto list = cuts(dir / "out");
    list[1].subtitle = dir / "missing.ass";  // only this piece's run can fail
    std::vector<std::size_t> built;
    auto r = build_piece_batches({batch_of(list, {0, 1, 2})}, 1, dir / "out", [&](std::size_t id) { built.push_back(id); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), AppError::Kind::Ffmpeg);
    // The failing run is the second piece's own.
    EXPECT_NE(r.error().text().find("missing.ass"), std::string::npos) << r.error().text();
    EXPECT_NE(r.error().text().find("piece_0001.mp4"), std::string::npos) << r.error().text();
    EXPECT_EQ(r.error().text().find("piece_0000.mp4"), std::string::npos) << r.error().text();
    EXPECT_EQ(built, (std::vector<std::size_t>{0}));
    EXPECT_TRUE(fs::exists(list[0].output));
    EXPECT_FALSE(fs::exists(list[1].output));
}

// Batches cut at once run their pictures side by side, but their sound runs one after another.
TEST_F(PieceBuilder, SoundRunsOfBatchesCutAtOnceTakeTurns) {
    auto list = cuts(dir / "out");
    std::vector<PieceBatch> batches;
    for (std::size_t i = 0; i < list.size(); ++i) batches.push_back(batch_of({list[i]}, {i}));
    // The real ffmpeg behind a wrapper that notes a sound run starting while another one runs.
    const fs::path lane = test::scratch_dir() / "lane", notes = test::scratch_dir() / "notes";
    auto wrapper = test::write_fake_tool(
        test::scratch_dir() / "tools", "ffmpeg",
        "case \"$*\" in *_sound.mp4*) ;; *) exec '" + test::system_ffmpeg() + "' \"$@\";; esac\n"
        "mkdir '" + lane.string() + "' 2>/dev/null && echo turn >> '" + notes.string() + "' || echo overlap >> '" +
            notes.string() + "'\n"
        "sleep 0.3\n'" + test::system_ffmpeg() + "' \"$@\"; rc=$?\nrmdir '" + lane.string() + "'\nexit $rc");
    test::configure_ffmpeg_path(wrapper.string());
    ASSERT_TRUE(build_piece_batches(batches, 3, dir / "out", nullptr));
    for (const auto& piece : list) EXPECT_TRUE(ffmpeg::read_piece_length(piece.output)) << piece.output;
    EXPECT_EQ(test::read_file(notes), "turn\nturn\nturn\n");
}
