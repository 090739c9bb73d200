/*
 * Checks the work-folder helpers: how a video path becomes a parent folder, a stem and a cache
 * folder, the fixed cache file names, removing a tree without following symbolic links, MD5 of
 * texts and files, and moving a file by rename or copy. Every test writes under the scratch folder
 * from the test support. It reads files back with read_file to see what a helper left behind. The
 * removal and move tests check both the result and what must stay untouched outside the helper's
 * target.
 */
#include "pipeline/work/work_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/scratch.hpp"

namespace fs = std::filesystem;
using namespace zn::pipeline;
using zn::test::read_file;
using zn::test::scratch_dir;
using zn::test::write_file;

// Each row runs one path through all three helpers. For example, "/a/b/talk.final.mp4" loses only
// its last extension, giving stem "talk.final" and folder "/a/b/talk.final_缓存". A root or empty
// path has no usable stem, so the stem falls back to "output" and the parent to ".". A bare file
// name keeps an empty parent, so its work folder stays relative.
TEST(WorkFolder, NamesFollowTheVideoPath) {
    struct Case {
        const char* video;
        const char* parent;
        const char* stem;
        const char* work;
    };
    const Case cases[] = {
        {"/Movies/talk.mp4", "/Movies", "talk", "/Movies/talk_缓存"},
        {"/a/b/talk.final.mp4", "/a/b", "talk.final", "/a/b/talk.final_缓存"},
        {"talk.mp4", "", "talk", "talk_缓存"},
        {"/", ".", "output", "./output_缓存"},
        {"", ".", "output", "./output_缓存"},
        {"/a/noext", "/a", "noext", "/a/noext_缓存"},
    };
    for (const auto& c : cases) {
        // Tags each failure with the row's video path, so the failing row can be told apart.
        SCOPED_TRACE(c.video);
        EXPECT_EQ(video_parent_dir(c.video), fs::path(c.parent));
        EXPECT_EQ(file_stem_or_output(c.video), c.stem);
        EXPECT_EQ(work_dir_for(c.video), fs::path(c.work));
    }
    // A name holding a byte that is not valid UTF-8 must still give a stem; the expected bytes fix
    // exactly how it is converted.
    EXPECT_EQ(file_stem_or_output(fs::path("/a/\xff\x62.mp4")), "\xEF\xBF\xBD" "b");
}

// Segment numbers are padded to four digits (7 becomes "0007"). Silence names take the number as
// given, so 12345 stays as it is.
TEST(WorkFolder, FileNamePatterns) {
    EXPECT_EQ(asr_cache_name("0123", "large-v3"), "asr_0123_large-v3.json");
    EXPECT_EQ(new_times_name("clone"), "new_times_clone.json");
    EXPECT_EQ(tts_denoised_cache_name("k"), "tts_k_dn.mp3");
    EXPECT_EQ(seg_video_name(7), "seg_0007_v.mp4");
    EXPECT_EQ(silence_name(12345), "sil_12345.mp3");
    EXPECT_EQ(audio_wav_name("talk"), "talk_audio.wav");
}

// Links of every kind are placed inside a ".temp_original" folder under a "_缓存" folder. They all
// point at an outside folder whose files must survive every removal.
TEST(WorkFolder, RemovalNeverFollowsLinksOutOfTheFolder) {
    fs::path outside = scratch_dir() / "precious";
    write_file(outside / "keep.txt", "keep");
    write_file(outside / "inner" / "keep2.txt", "keep");
    fs::path tmp = scratch_dir() / "w_缓存" / ".temp_original";
    fs::create_directories(tmp);

    // Links inside the folder: the links go, their targets stay.
    fs::create_directory_symlink(outside, tmp / "dirlink");
    fs::create_symlink(outside / "keep.txt", tmp / "filelink");
    fs::create_directories(tmp / "nested");
    fs::create_directory_symlink(outside / "inner", tmp / "nested" / "innerlink");
    // Removal must delete the links themselves, including the one in a nested folder, without
    // descending into or deleting their targets.
    ASSERT_TRUE(remove_tree_nofollow(tmp));
    EXPECT_FALSE(fs::exists(tmp));

    // The folder itself replaced by a link: the link goes, its target stays.
    fs::create_directory_symlink(outside, tmp);
    ASSERT_TRUE(remove_tree_nofollow(tmp));
    // symlink_status is needed here, because plain exists on this path would follow the link
    // rather than report on the link itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));

    // Both the outside file and the one that was reachable through the nested link must read back
    // unchanged.
    EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
    EXPECT_EQ(read_file(outside / "inner" / "keep2.txt"), "keep");
}

TEST(WorkFolder, RemovingAMissingFolderDoesNothing) {
    fs::path gone = scratch_dir() / "never_made";
    // A path that was never created counts as success, so a caller can clear a folder without
    // checking for it first.
    EXPECT_TRUE(remove_tree_nofollow(gone));
    EXPECT_FALSE(fs::exists(gone));
}

TEST(WorkFolder, Md5OfFilesAndTexts) {
    // These are the standard MD5 digests of "abc" and the empty text, which pin down both the
    // lowercase hex form and the empty input.
    EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");

    fs::path empty = scratch_dir() / "empty.bin";
    write_file(empty, "");
    // An empty file must hash the same as an empty text.
    EXPECT_EQ(file_md5(empty), "d41d8cd98f00b204e9800998ecf8427e");

    // Longer than one 64 KiB chunk, not a multiple of it.
    std::string big;
    // 200000 bytes make three full 64 KiB chunks plus a short one (200000 - 3*65536 = 3392), so
    // the short final read is hashed too.
    for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>(i * 31));
    fs::path bigf = scratch_dir() / "big.bin";
    write_file(bigf, big);
    EXPECT_EQ(file_md5(bigf), md5_hex(big));

    // A missing path and a folder both give nullopt rather than a digest.
    EXPECT_EQ(file_md5(scratch_dir() / "missing.bin"), std::nullopt);
    EXPECT_EQ(file_md5(scratch_dir()), std::nullopt);  // a folder cannot be read
}

TEST(WorkFolder, MoveFileRenamesOrCopies) {
    fs::path from = scratch_dir() / "a" / "out.mp4";
    write_file(from, "video");
    fs::permissions(from, fs::perms(0640));
    fs::path to = scratch_dir() / "b" / "final.mp4";
    fs::create_directories(to.parent_path());
    ASSERT_TRUE(move_file(from, to));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(read_file(to), "video");

    // A missing source must fail with an Io error and leave the file already at the destination
    // untouched.
    auto missing = move_file(scratch_dir() / "nope.mp4", to);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), zn::AppError::Kind::Io);
    EXPECT_EQ(read_file(to), "video");
}

TEST(WorkFolder, MoveFileAcrossVolumesCopiesWithPermissions) {
    struct stat a {}, b {};
    fs::path other = "/dev/shm";
    // /dev/shm serves as the second file system. The test runs only when its device number differs
    // from the scratch folder's, so move_file cannot rename and has to copy.
    if (::stat(scratch_dir().c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second volume";
    // The process id keeps the source name apart from other runs that share /dev/shm.
    fs::path from = fs::path(other) / ("zntk-move-" + std::to_string(::getpid()));
    write_file(from, "piece");
    fs::permissions(from, fs::perms(0604));
    fs::path to = scratch_dir() / "moved.mp4";
    ASSERT_TRUE(move_file(from, to));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(read_file(to), "piece");
    // The copy must carry the source's 0604 mode, not the default mode of a newly created file.
    EXPECT_EQ(fs::status(to).permissions(), fs::perms(0604));
}
