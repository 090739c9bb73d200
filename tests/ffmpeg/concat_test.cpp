/*
 * Checks the ffmpeg concat helpers: the list text (quoting, absolute paths, durations, refused
 * line breaks), the temporary list files (place, name, permissions, removal), real joins of video
 * and audio, and the argument sequence when a stream-copy join fails. The first test makes the
 * scratch directory the working directory. The last test puts a shell script in place of ffmpeg
 * through configure_ffmpeg_path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "ffmpeg/concat.hpp"
#include "ffmpeg/operations.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::ffmpeg;
namespace fs = std::filesystem;

namespace {

fs::path dir() { return zn::test::scratch_dir(); }

// Counts files starting with zntk_, the prefix the list files get (as the filename check below
// shows); every test expects none left over.
std::size_t concat_lists_left() {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir()))
        n += e.path().filename().string().starts_with("zntk_");
    return n;
}

}  // namespace

TEST(ConcatList, QuotesPathsAndRefusesLineBreaks) {
    auto text = concat_list_text({"/a/it's.mp4", "/b/plain.mp4"});
    ASSERT_TRUE(text);
    // A single quote inside a path closes the quoting, is escaped and reopens it: it's becomes
    // 'it'\''s'.
    EXPECT_EQ(*text, "file '/a/it'\\''s.mp4'\nfile '/b/plain.mp4'\n");

    fs::current_path(dir());
    // A relative path is made absolute against the working directory set just above.
    EXPECT_EQ(concat_list_text({"rel/x.mp4"}), "file '" + (dir() / "rel/x.mp4").string() + "'\n");
    // A piece whose length is known is placed by it: the next one starts exactly there.
    EXPECT_EQ(join_list_text({{"/a.mp4", 0.9984580498866213}, {"/b.mp4", std::nullopt}}),
              "file '/a.mp4'\nduration 0.9984580498866213\nfile '/b.mp4'\n");

    // A line feed or carriage return would split a list line, so the whole list is refused as
    // Invalid and no file is left behind.
    for (const char* bad : {"/a/line\nbreak.mp4", "/a/carriage\rreturn.mp4"}) {
        auto r = write_concat_list({"/ok.mp4", bad});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), AppError::Kind::Invalid);
    }
    EXPECT_EQ(concat_lists_left(), 0u);

    auto list = write_concat_list({"/x.mp4"});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->parent_path(), dir());
    // The name is zntk_, the process id, an underscore and a varying part, so a second call gives
    // a different file.
    EXPECT_TRUE(list->filename().string().starts_with(fmt::format("zntk_{}_", ::getpid())));
    EXPECT_EQ(list->extension(), ".txt");
    EXPECT_EQ(zn::test::read_file(*list), "file '/x.mp4'\n");
    struct stat st{};
    ASSERT_EQ(::stat(list->c_str(), &st), 0);
    // Only the owner may read or write the list.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto second = write_concat_list({"/x.mp4"});
    EXPECT_NE(*second, *list);
}

TEST(Concat, EmptyJoinsAreRefused) {
    EXPECT_EQ(concat_videos({}, dir() / "o.mp4").error(), AppError::Invalid("没有视频片段可拼接"));
    EXPECT_EQ(concat_audio({}, dir() / "o.mp3").error(), AppError::Invalid("没有音频片段可拼接"));
}

TEST(Concat, RealPiecesInAFolderWithAQuotationMark) {
    auto folder = dir() / "it's [1], 100%";
    auto src = zn::test::make_test_video(folder / "src.mp4", 3.0);
    std::vector<fs::path> pieces;
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        auto p = folder / fmt::format("piece {}.mp4", i);
        // Pieces start at 0, 0.9 and 1.8 s and last 0.8, 0.9 and 1.0 s; the joined length is
        // checked against the sum of their probed lengths, within 0.1 s.
        ASSERT_TRUE(cut_clip(src, p, i * 0.9, 0.8 + 0.1 * i, false));
        sum += zn::test::probe_media(p).duration;
        pieces.push_back(p);
    }
    ASSERT_TRUE(concat_videos(pieces, folder / "joined.mp4"));
    auto joined = zn::test::probe_media(folder / "joined.mp4");
    EXPECT_NEAR(joined.duration, sum, 0.1);
    EXPECT_EQ(joined.count("video"), 1u);
    EXPECT_EQ(joined.count("audio"), 1u);

    // One piece: copied as it is.
    ASSERT_TRUE(concat_videos({pieces[0]}, folder / "single.mp4"));
    EXPECT_NEAR(zn::test::probe_media(folder / "single.mp4").duration, zn::test::probe_media(pieces[0]).duration, 0.05);

    // Sound: always re-encoded to the intermediate MP3, even one input.
    ASSERT_TRUE(silence_mp3(0.5, folder / "a.mp3"));
    ASSERT_TRUE(concat_audio({folder / "a.mp3"}, folder / "one.mp3"));
    ASSERT_TRUE(silence_mp3(0.9, folder / "b.mp3"));
    ASSERT_TRUE(concat_audio({folder / "a.mp3", folder / "b.mp3"}, folder / "two.mp3"));
    auto two = zn::test::probe_media(folder / "two.mp3");
    EXPECT_EQ(two.streams.at(0).codec, "mp3");
    EXPECT_EQ(two.streams.at(0).sample_rate, 32000);
    EXPECT_NEAR(two.duration, 0.5 + 0.9, 0.15);
    EXPECT_EQ(concat_lists_left(), 0u);
}

TEST(Concat, FailedCopyJoinIsReencodedAndListsAreAlwaysRemoved) {
    auto calls = dir() / "calls.txt";
    // Fails every stream copy; records each call and the list it was given.
    auto fake = zn::test::write_fake_tool(dir() / "fake", "ffmpeg",
                                          "[ \"$1\" = -loglevel ] && shift 2\n"  // the runner's level marks
                                          "echo \"$*\" >> '" + calls.string() + "'\n"
                                          "[ \"$5\" = 0 ] && cat \"$7\" >> '" + calls.string() + "'\n"
                                          "case \"$*\" in *'-c copy'*) echo 'copy broke' >&2; exit 1;; esac\n"
                                          "exit 0");
    // The script logs each argument line; when the fifth argument is 0 (after -y -f concat -safe),
    // the seventh is the list path and its contents are logged too; any call containing -c copy
    // fails with exit 1.
    zn::test::configure_ffmpeg_path(fake.string());
    ASSERT_TRUE(concat_videos({"/p/a.mp4", "/p/b.mp4", "/p/c.mp4"}, "/o.mp4"));
    auto log = zn::test::read_file(calls);
    // The list's name is not known in advance, so it is cut from the log between "-i " and " -c
    // copy".
    auto list_path = log.substr(log.find("-i ") + 3, log.find(" -c copy") - log.find("-i ") - 3);
    // Expected: the copy join, then a re-encode with libx264 and AAC reusing the same list, which
    // still exists then; both runs log the three file lines.
    EXPECT_EQ(log, "-y -f concat -safe 0 -i " + list_path + " -c copy -map_metadata -1 /o.mp4\n"
                   "file '/p/a.mp4'\nfile '/p/b.mp4'\nfile '/p/c.mp4'\n"
                   "-y -f concat -safe 0 -i " + list_path +
                   " -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -b:a 192k /o.mp4\n"
                   "file '/p/a.mp4'\nfile '/p/b.mp4'\nfile '/p/c.mp4'\n");
    EXPECT_EQ(concat_lists_left(), 0u);

    // A single input is copied without a list and without a fallback.
    fs::remove(calls);
    // With one input no list is written and the copy failure is returned as it is; the error text
    // holds the exit code, stderr and the argv.
    auto one = concat_videos({"/p/a.mp4"}, "/o.mp4");
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error().text(),
              R"(ffmpeg 退出码 1: copy broke | argv=["-y", "-i", "/p/a.mp4", "-c", "copy", "-map_metadata", "-1", "/o.mp4"])");
    EXPECT_EQ(zn::test::read_file(calls), "-y -i /p/a.mp4 -c copy -map_metadata -1 /o.mp4\n");

    // A failed audio join still removes its list.
    auto broken = zn::test::write_fake_tool(dir() / "fake", "ffmpeg", "exit 2");
    zn::test::configure_ffmpeg_path(broken.string());
    // A fake that always exits 2 makes both joins fail; even the single-input audio join writes a
    // list, and neither join leaves one behind.
    EXPECT_FALSE(concat_audio({"/p/a.mp3"}, "/o.mp3"));
    EXPECT_FALSE(concat_videos({"/p/a.mp4", "/p/b.mp4"}, "/o.mp4"));
    EXPECT_EQ(concat_lists_left(), 0u);
}
