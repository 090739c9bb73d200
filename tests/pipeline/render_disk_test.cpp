// A render on a disk too small for it: refused up front when the estimate
// does not fit, and when space runs out later the failure says so, names the
// folder, starts no re-encoding of the join and leaves the cache valid.
// Where this test may mount (root), the disk is a small tmpfs of its own,
// filled to its last pages at the step under test, so the step runs out of
// space whatever the file system makes of the files; elsewhere ffmpeg is
// replaced by one that answers a full disk's output at that step, and the
// in-process join writes to /dev/full.
#include <gtest/gtest.h>

#include <cstdlib>

#include <fmt/format.h>

#include "ffmpeg/media_reader.hpp"
#include "pipeline/render/original_render.hpp"
#include "pipeline/work/work_folder.hpp"
#include "process/child.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"
#include "support/small_disk.hpp"

using namespace zn;
using namespace zn::pipeline;
namespace fs = std::filesystem;

namespace {

TimelineItem row(TimelineKind kind, double s, double e, std::optional<std::string> text) {
    return {kind, s, e, std::move(text), true, 1.0, false, false, false};
}

std::vector<TimelineItem> rows_up_to(double end) {
    return {row(TimelineKind::Subtitle, 0.0, 1.0, "第一句"), row(TimelineKind::Gap, 1.0, 2.0, std::nullopt),
            row(TimelineKind::Subtitle, 2.0, 3.0, "第二句"), row(TimelineKind::Subtitle, 3.0, end, "第三句")};
}

// A source far smaller than the pieces cut from it (its picture barely
// encoded, its sound at 16 kbit/s), so the estimate fits where the pieces do not.
fs::path make_thin_video(const fs::path& out) {
    fs::create_directories(out.parent_path());
    auto run = process::run_capture({test::system_ffmpeg(), "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=s=320x240:r=25:d=4", "-f", "lavfi", "-i", "sine=f=440:d=4",
                                     "-c:v", "libx264", "-crf", "51", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a",
                                     "16k", "-shortest", out.string()});
    if (!run || !run->status.success()) throw std::runtime_error("thin fixture: " + (run ? run->err : ""));
    return out;
}

struct RenderDisk : ::testing::Test {
    fs::path disk = test::scratch_dir() / "disk";
    fs::path thin = make_thin_video(test::scratch_dir() / "fixture" / "talk.mp4");
    fs::path video = disk / "talk.mp4";
    fs::path calls = test::scratch_dir() / "ffmpeg.calls";
    test::RecordingSink events;
    ProgressSink sink{&events, "job-disk"};
    bool mounted = false;

    // An ffmpeg that notes every run and, at the first piece it cuts, fills the
    // small disk ("fill_pieces") or, without one, answers a full disk's output
    // for the runs the flag files name ("fail_pieces", "fail_join").
    void SetUp() override {
        const std::string recorded =
            "[error] av_interleaved_write_frame(): No space left on device\\n"
            "[libx264 @ 0x55e5] [info] i16 v,h,dc,p: 87% 11%  2%  0%\\n[libx264 @ 0x55e5] [info] kb/s:248.48\\n";
        const fs::path flags = test::scratch_dir();
        auto tool = test::write_fake_tool(
            test::scratch_dir() / "bin", "ffmpeg",
            fmt::format("echo \"$*\" >> '{0}'\n"
                        "case \"$*\" in\n"
                        "  *'-f concat'*) [ -e '{1}/fail_join' ] && {{ printf '{2}' >&2; exit 1; }} ;;\n"
                        "  *piece_*)\n"
                        "    if rm '{1}/fill_pieces' 2>/dev/null; then\n"
                        "      head -c 1G /dev/zero > '{4}/filler' 2>/dev/null; truncate -s -8K '{4}/filler'\n"
                        "    fi\n"
                        "    [ -e '{1}/fail_pieces' ] && {{ printf '{2}' >&2; exit 1; }} ;;\n"
                        "esac\n"
                        "exec {3} \"$@\"\n",
                        calls.string(), flags.string(), recorded, test::system_ffmpeg(), disk.string()));
        test::configure_ffmpeg_path(tool.string());
    }

    // The source on a disk with about `room` bytes beside it.
    void small_disk(std::uint64_t room) {
        mounted = test::mount_small_disk(disk, fs::file_size(thin) + 4096 + room);
        fs::create_directories(disk);
        fs::copy_file(thin, video, fs::copy_options::overwrite_existing);
    }
    void more_room() {
        if (mounted) {
            ASSERT_TRUE(test::mount_small_disk(disk, 256ull << 20, true));
            fs::remove(disk / "filler");
        }
        fs::remove(test::scratch_dir() / "fail_pieces");
        fs::remove(test::scratch_dir() / "fail_join");
    }
    // Space runs out when the pieces are cut.
    void full_at_the_pieces() { test::write_file(test::scratch_dir() / (mounted ? "fill_pieces" : "fail_pieces"), ""); }
    // Space runs out when the join starts: the disk is filled as the render
    // reports it (no such disk: the join's output becomes /dev/full).
    void full_at_the_join() {
        events.on_event = [this](const test::RecordedEvent& e) {
            if (e.name != "phase://progress" || e.payload["stage"] != "concat") return;
            if (mounted) return test::fill_disk(disk);
            std::error_code ec;
            for (fs::directory_iterator it(work_dir_for(video) / TEMP_ORIGINAL, ec), end; !ec && it != end; it.increment(ec))
                fs::create_symlink("/dev/full", it->path() / CONCAT_ORIGINAL_FILE);
        };
    }

    Result<fs::path> render(double end = 4.0) {
        return run_phase2_original(sink, video, rows_up_to(end), SubStyle{}, true, false);
    }
    std::size_t runs_with(const std::string& word) const {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = test::read_file(calls).find(word, at)) != std::string::npos; ++at) ++n;
        return n;
    }
    // Every piece in the cache reads as a whole piece.
    void expect_cache_valid() const {
        std::error_code ec;
        for (fs::directory_iterator it(work_dir_for(video) / "片段", ec), end; !ec && it != end; it.increment(ec))
            EXPECT_TRUE(ffmpeg::read_piece_length(it->path())) << it->path();
    }
    // Pieces reported found in the cache after the first `from` progress lines.
    std::size_t cache_hits(std::size_t from) const {
        const auto msgs = events.progress_messages();
        std::size_t n = 0;
        for (std::size_t i = from; i < msgs.size(); ++i) n += msgs[i].find("（命中缓存）") != std::string::npos;
        return n;
    }
};

}  // namespace

TEST_F(RenderDisk, RefusesUpFrontWhenTheEstimateDoesNotFit) {
    small_disk(8 * 1024);
    // Without a small disk, a timeline far longer than any disk holds at the source's rate.
    auto out = render(mounted ? 4.0 : 1e9);
    ASSERT_FALSE(out);
    const std::string text = app_error_text(out.error());
    EXPECT_TRUE(text.starts_with("io: 磁盘空间不足：需要约 ")) << text;
    EXPECT_NE(text.find(" GB，" + work_dir_for(video).string() + " 只剩 "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" GB")) << text;
    EXPECT_EQ(runs_with("-i"), 0u);  // nothing was cut
}

// Room enough for the whole render, until the disk is filled at the step under test.
constexpr std::uint64_t kRoom = 16ull << 20;

TEST_F(RenderDisk, SpaceRunningOutDuringThePiecesNamesTheDiskAndKeepsTheCacheValid) {
    small_disk(kRoom);
    full_at_the_pieces();
    auto out = render();
    ASSERT_FALSE(out);
    const std::string text = app_error_text(out.error());
    EXPECT_TRUE(text.starts_with("io: 磁盘空间不足：" + work_dir_for(video).string())) << text;
    EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
    EXPECT_EQ(runs_with("-f concat"), 0u);
    expect_cache_valid();
    EXPECT_FALSE(fs::exists(video.parent_path() / "talk_原声.mp4"));

    more_room();
    ASSERT_TRUE(render()) << "after room was made";
    expect_cache_valid();
}

TEST_F(RenderDisk, SpaceRunningOutDuringTheJoinStartsNoReencodingAndTheRerunReusesEveryPiece) {
    small_disk(kRoom);
    full_at_the_join();
    auto out = render();
    ASSERT_FALSE(out);
    const std::string text = app_error_text(out.error());
    EXPECT_TRUE(text.starts_with("io: 磁盘空间不足：" + work_dir_for(video).string())) << text;
    EXPECT_NE(text.find(" 所在的磁盘只剩 "), std::string::npos) << text;
    EXPECT_EQ(runs_with("-f concat"), 0u) << "neither the concat fall-back nor a re-encoding after it";
    expect_cache_valid();
    EXPECT_FALSE(fs::exists(video.parent_path() / "talk_原声.mp4"));

    events.on_event = nullptr;
    more_room();
    const std::size_t before = events.progress_messages().size();
    auto again = render();
    ASSERT_TRUE(again) << app_error_text(again.error());
    EXPECT_EQ(cache_hits(before), 4u);
}
