// The in-process join of our pieces when its output's disk runs out of space.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ffmpeg/piece_join.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"
#include "support/small_disk.hpp"

using namespace zn;
using namespace zn::ffmpeg;
namespace fs = std::filesystem;

TEST(PieceJoin, AFullDiskIsNamedAndStartsNoFallBack) {
    const fs::path dir = test::scratch_dir();
    std::vector<JoinPiece> pieces;
    for (int i = 0; i < 3; ++i)
        pieces.push_back({test::make_test_video(dir / fmt::format("piece_{}.mp4", i),
                                                test::VideoSpec{.seconds = 2.0, .sample_rate = 48000, .channels = 1}),
                          2.0});
    // Any run of ffmpeg (the concat fall-back, its re-encoding) is noted.
    const fs::path calls = dir / "ffmpeg.calls";
    auto tool = test::write_fake_tool(dir / "bin", "ffmpeg", fmt::format("echo \"$*\" >> '{}'\nexit 1\n", calls.string()));
    test::configure_ffmpeg_path(tool.string());

    // The pieces outgrow what is left: a small disk filled to its last pages,
    // or, where this test may not mount one, /dev/full in the output's place.
    const fs::path disk = dir / "disk";
    const fs::path output = disk / "joined.mp4";
    if (test::mount_small_disk(disk, 4ull << 20)) {
        test::fill_disk(disk);
    } else {
        fs::create_directories(disk);
        fs::create_symlink("/dev/full", output);
    }

    auto joined = join_rendered_pieces(pieces, FrameRate{25, 1}, output);
    ASSERT_FALSE(joined);
    const std::string text = app_error_text(joined.error());
    EXPECT_TRUE(text.starts_with("io: 磁盘空间不足：" + disk.string() + " 所在的磁盘只剩 ")) << text;
    EXPECT_FALSE(fs::exists(calls)) << test::read_file(calls);
    std::error_code ec;
    EXPECT_FALSE(fs::exists(fs::symlink_status(output, ec))) << "no half-written output is left";
}
