// A render on a disk too small for it: refused up front when the estimate
// does not fit, and when space runs out later the failure says so, names the
// folder, starts no re-encoding of the join and leaves the cache valid.
// Where this test may mount (root), the disk is a small tmpfs in a mount
// namespace of its own (gone with the process); elsewhere ffmpeg is replaced by
// one that answers a full disk's output at the step under test.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstdlib>

#include <fmt/format.h>

#include "ffmpeg/media_reader.hpp"
#include "pipeline/render/original_render.hpp"
#include "pipeline/work/work_folder.hpp"
#include "process/child.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"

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

std::uint64_t bytes_in(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) total += it->file_size();
    return total;
}

// A tmpfs of a given size over `at`, in this process's own mount namespace
// (ZNTK_TEST_NO_MOUNT tries the injected failures where mounting works too).
bool mount_small_disk(const fs::path& at, std::uint64_t bytes, bool again = false) {
    static const bool own_namespace =
        !std::getenv("ZNTK_TEST_NO_MOUNT") && ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!own_namespace) return false;
    fs::create_directories(at);
    const std::string size = fmt::format("size={}", bytes);
    return ::mount("tmpfs", at.c_str(), "tmpfs", again ? MS_REMOUNT : 0, size.c_str()) == 0;
}

struct RenderDisk : ::testing::Test {
    fs::path disk = test::scratch_dir() / "disk";
    fs::path thin = make_thin_video(test::scratch_dir() / "fixture" / "talk.mp4");
    fs::path video = disk / "talk.mp4";
    fs::path calls = test::scratch_dir() / "ffmpeg.calls";
    test::RecordingSink events;
    ProgressSink sink{&events, "job-disk"};
    bool mounted = false;

    // An ffmpeg that notes every run and, without a small disk, answers a full
    // disk's output for the runs the flag files name ("fail_pieces", "fail_join").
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
                        "  *piece_*) [ -e '{1}/fail_pieces' ] && {{ printf '{2}' >&2; exit 1; }} ;;\n"
                        "esac\n"
                        "exec {3} \"$@\"\n",
                        calls.string(), flags.string(), recorded, test::system_ffmpeg()));
        test::configure_ffmpeg_path(tool.string());
    }

    // The source on a disk with about `room` bytes beside it.
    void small_disk(std::uint64_t room) {
        mounted = mount_small_disk(disk, fs::file_size(thin) + 4096 + room);
        fs::create_directories(disk);
        fs::copy_file(thin, video, fs::copy_options::overwrite_existing);
    }
    void more_room() {
        if (mounted) {
            ASSERT_TRUE(mount_small_disk(disk, 256ull << 20, true));
        }
        fs::remove(test::scratch_dir() / "fail_pieces");
        fs::remove(test::scratch_dir() / "fail_join");
    }
    void fail_at(const char* step) {
        if (!mounted) test::write_file(test::scratch_dir() / step, "");
    }

    // The pieces and the output of this render, made once on a disk with room.
    std::pair<std::uint64_t, std::uint64_t> reference_sizes() {
        const fs::path ref = test::scratch_dir() / "ref" / "talk.mp4";
        fs::create_directories(ref.parent_path());
        fs::copy_file(thin, ref);
        auto out = run_phase2_original(sink, ref, rows_up_to(4.0), SubStyle{}, true, false);
        if (!out) throw std::runtime_error(app_error_text(out.error()));
        fs::remove(calls);
        return {bytes_in(work_dir_for(ref) / "片段"), fs::file_size(*out)};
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

TEST_F(RenderDisk, SpaceRunningOutDuringThePiecesNamesTheDiskAndKeepsTheCacheValid) {
    const auto [pieces, output] = reference_sizes();
    // The estimate (the source's bytes, for the pieces and the output) fits; the pieces do not.
    const std::uint64_t room = pieces * 3 / 4;
    ASSERT_GT(room, 2 * fs::file_size(thin) + 16 * 1024);
    small_disk(room);
    fail_at("fail_pieces");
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
    const auto [pieces, output] = reference_sizes();
    ASSERT_GT(output, 96u * 1024);
    small_disk(pieces + 48 * 1024 + output / 3);  // every file takes whole pages
    fail_at("fail_join");
    auto out = render();
    ASSERT_FALSE(out);
    const std::string text = app_error_text(out.error());
    EXPECT_TRUE(text.starts_with("io: 磁盘空间不足：" + work_dir_for(video).string())) << text;
    EXPECT_EQ(runs_with("-f concat"), 1u) << "the copy join only, no re-encoding after it";
    expect_cache_valid();
    EXPECT_FALSE(fs::exists(video.parent_path() / "talk_原声.mp4"));

    more_room();
    const std::size_t before = events.progress_messages().size();
    auto again = render();
    ASSERT_TRUE(again) << app_error_text(again.error());
    EXPECT_EQ(cache_hits(before), 4u);
}
