/*
 * Checks how new times are laid out, rendered as JSON and stored. compute_new_times turns each
 * (original start, original end, length) span into one whose new start is the running cursor and
 * whose new end adds the length. write_new_times_json renders the result, and write_new_times puts
 * it in the video's work folder, one file per mode. A folder that can't be written to is passed
 * over in silence and left as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pipeline/plan/new_times.hpp"
#include "pipeline/context/new_times_file.hpp"
#include "pipeline/work/work_folder.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::pipeline;

TEST(NewTimes, LaysSpansEndToEndAndAdvancesTheCursor) {
    double cursor = 0.0;
    auto t = compute_new_times({{10, 12, 2.5}, {20, 30, 4.0}}, cursor);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], (NewTime{10, 12, 0.0, 2.5}));
    // The second span starts where the first ended: 2.5 + 4.0 = 6.5, which is also the cursor left
    // for the next call.
    EXPECT_EQ(t[1], (NewTime{20, 30, 2.5, 6.5}));
    EXPECT_EQ(cursor, 6.5);
    // Overlapping, out-of-order and negative spans pass through unchanged.
    cursor = 1.0;
    // A negative length is added as it is: 1.0 + (-0.5) = 0.5, so the new end falls before the new
    // start.
    t = compute_new_times({{5, 3, -0.5}}, cursor);
    EXPECT_EQ(t[0], (NewTime{5, 3, 1.0, 0.5}));
}

TEST(NewTimes, JsonIsCompactWithWholeNumbersAsFloatsAndNanAsNull) {
    EXPECT_EQ(write_new_times_json({}), "[]");
    EXPECT_EQ(write_new_times_json({{12.5, 15, 0, 2.25}}),
              R"([{"orig_start":12.5,"orig_end":15.0,"new_start":0.0,"new_end":2.25}])");
    double cursor = 0.0;
    // A NaN length makes the first span's end null, and since the cursor is then NaN, every later
    // start and end is null as well.
    auto t = compute_new_times({{0, 1, std::numeric_limits<double>::quiet_NaN()}, {1, 2, 1.0}}, cursor);
    EXPECT_EQ(write_new_times_json(t),
              R"([{"orig_start":0.0,"orig_end":1.0,"new_start":0.0,"new_end":null},)"
              R"({"orig_start":1.0,"orig_end":2.0,"new_start":null,"new_end":null}])");
}

TEST(NewTimes, WritesOneFilePerModeInTheWorkFolder) {
    auto video = test::scratch_dir() / "v" / "talk.mp4";
    test::write_file(video, "x");
    write_new_times(video, "original", {});
    write_new_times(video, "clone", {{10, 12, 2.5}});
    // The files land in the 字幕 folder inside "talk_缓存", the folder beside the video named after
    // its stem, as new_times_<mode>.json.
    auto subs = test::scratch_dir() / "v" / "talk_缓存" / "字幕";
    EXPECT_EQ(test::read_file(subs / "new_times_original.json"), "[]");
    EXPECT_EQ(test::read_file(subs / "new_times_clone.json"),
              R"([{"orig_start":10.0,"orig_end":12.0,"new_start":0.0,"new_end":2.5}])");
    // Only the two files: no temporary sibling left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(subs), {}), 2);
}

TEST(NewTimes, UnwritableFolderIsSilent) {
    namespace fs = std::filesystem;
    // Something else stands where the times go. The caller goes on without an
    // exception, and no file is made: what stood there is left as it was.
    struct Case {
        const char* name;
        fs::path blocker;  // below the video's folder
        bool folder;       // a folder holding one file, else a file
    } cases[] = {
        {"a file where the work folder goes", "talk_缓存", false},
        {"a folder where the times file goes", "talk_缓存/字幕/new_times_clone.json", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dir = test::scratch_dir() / ("w" + std::to_string(n++));
        auto video = dir / "talk.mp4";
        test::write_file(video, "x");
        // In the folder case the blocker becomes a directory because a file named kept is written
        // inside it.
        auto held = c.folder ? dir / c.blocker / "kept" : dir / c.blocker;
        test::write_file(held, "blocker");

        EXPECT_NO_THROW(write_new_times(video, "clone", {{0, 1, 1}}));

        EXPECT_EQ(test::read_file(held), "blocker");
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (!e.is_directory()) files.push_back(fs::relative(e.path(), dir));
        std::ranges::sort(files);
        EXPECT_EQ(files, (std::vector<fs::path>{"talk.mp4", fs::relative(held, dir)}));
    }
}
