// The source's MD5 is read once per file state: the same path, size and
// modification time answer from memory; any change is read again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "pipeline/work/md5_memo.hpp"
#include "pipeline/work/noise_memo.hpp"
#include "pipeline/work/work_folder.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::pipeline;
namespace fs = std::filesystem;

namespace {

void set_mtime(const fs::path& p, const struct timespec& t) {
    struct timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

struct timespec mtime_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mtim;
}

}  // namespace

TEST(Md5Memo, RemembersAFileUntilItsSizeOrTimeChanges) {
    const fs::path video = zn::test::scratch_dir() / "talk.mp4";
    zn::test::write_file(video, "first content");
    const auto first = file_md5(video);
    ASSERT_TRUE(first);
    EXPECT_EQ(remembered_file_md5(video), first);

    // Same size and time, other bytes: the remembered digest stands (nothing is read).
    const auto when = mtime_of(video);
    zn::test::write_file(video, "other content");
    set_mtime(video, when);
    EXPECT_EQ(remembered_file_md5(video), first);

    // Another modification time, or another size: read again.
    struct timespec later = when;
    later.tv_nsec = (later.tv_nsec + 1) % 1'000'000'000;
    set_mtime(video, later);
    EXPECT_EQ(remembered_file_md5(video), file_md5(video));
    EXPECT_NE(remembered_file_md5(video), first);
    zn::test::write_file(video, "longer other content");
    set_mtime(video, when);
    EXPECT_EQ(remembered_file_md5(video), file_md5(video));

    fs::remove(video);
    EXPECT_EQ(remembered_file_md5(video), std::nullopt);
}

// The noise check runs once per source: its answer is kept in the work folder by the source's MD5.
TEST(NoiseMemo, TheAnswerIsRememberedPerSourceAndReadBack) {
    auto dir = test::scratch_dir();
    auto noisy = test::make_noise_video(dir / "noisy.mp4", 11.0);
    auto paused = test::make_noise_video(dir / "paused.mp4", 11.0, /*pauses=*/true);
    const fs::path work = work_dir_for(noisy);
    const std::string md5 = remembered_file_md5(noisy).value();

    EXPECT_EQ(remembered_noise_floor(noisy), true);
    EXPECT_EQ(test::read_file(work / noise_memo_name(md5)), "noisy");
    // The memo is what answers now: a changed memo changes the answer without a new check.
    test::write_file(work / noise_memo_name(md5), "clean");
    EXPECT_EQ(remembered_noise_floor(noisy), false);
    // Another source has its own memo; an unreadable memo is checked again and rewritten.
    EXPECT_EQ(remembered_noise_floor(paused), false);
    test::write_file(work / noise_memo_name(md5), "garbage");
    EXPECT_FALSE(read_noise_memo(work, md5));
    EXPECT_EQ(remembered_noise_floor(noisy), true);
    EXPECT_EQ(read_noise_memo(work, md5), true);
}
