// load_video, export_srt and check_processed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "commands/dispatcher.hpp"
#include "commands/media.hpp"
#include "config_store/config_json.hpp"
#include "config_store/folders.hpp"
#include "config_store/store.hpp"
#include "config_store/processed_registry.hpp"
#include "subtitle/srt.hpp"
#include "support/fake_call.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::commands;
using Json = nlohmann::json;
using zn::test::call;
namespace fs = std::filesystem;

namespace {

// .value() throws if the stored configuration can't be loaded, and that fails the calling test.
std::vector<std::string> recent_files() { return load_app_config().value().recent_files; }

// Overwrites the stored recent list so that a test starts from a known list.
void set_recent_files(std::vector<std::string> files) {
    ASSERT_TRUE(update_app_config([&](AppConfig& c) { c.recent_files = files; }));
}

}  // namespace

// remember_recent_file changes the list in place. The opened name moves to the front, every other
// copy of it is removed, and the list is cut to eight. Matching is case-sensitive, so "A" and "a"
// are both kept. For example, {"b","a","c","a"} opening "a" gives {"a","b","c"}.
TEST(RecentFiles, NewestFirstEachOnceAtMostEight) {
    struct Case {
        std::vector<std::string> before;
        std::string opened;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {{}, "a", {"a"}},
        {{"a"}, "a", {"a"}},
        {{"b", "a", "c", "a"}, "a", {"a", "b", "c"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8"}, "9", {"9", "1", "2", "3", "4", "5", "6", "7"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8"}, "8", {"8", "1", "2", "3", "4", "5", "6", "7"}},
        {{"a"}, "A", {"A", "a"}},
    };
    // Each case is taken by value so that `before` can be changed even though `cases` is const.
    for (auto c : cases) {
        remember_recent_file(c.before, c.opened);
        EXPECT_EQ(c.before, c.after) << c.opened;
    }
}

// With eight entries already stored, the new video goes to the front and "/r/8" drops off. The
// serialized answer must start with path and put duration before width.
TEST(LoadVideo, AnswersTheProbeAndPutsTheVideoFirstAmongTheRecentFiles) {
    auto video = test::make_test_video(test::scratch_dir() / "课 1.mp4", 1.0).string();
    set_recent_files({"/r/1", "/r/2", "/r/3", "/r/4", "/r/5", "/r/6", "/r/7", "/r/8"});
    auto a = call("load_video", Json{{"path", video}});
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ((*a)["path"], video);
    EXPECT_NEAR((*a)["duration"].get<double>(), 1.0, 0.1);
    EXPECT_EQ((*a)["width"], 320);
    EXPECT_EQ((*a)["height"], 240);
    EXPECT_EQ((*a)["fps"], 25.0);
    std::string text = answer_json_text(*a);
    EXPECT_TRUE(text.starts_with("{\"path\":") && text.find("\"duration\":") < text.find("\"width\":")) << text;
    EXPECT_EQ(recent_files(), (std::vector<std::string>{video, "/r/1", "/r/2", "/r/3", "/r/4", "/r/5", "/r/6", "/r/7"}));

    // Opening the same video again keeps eight entries with the video still first; it is not added
    // twice.
    ASSERT_TRUE(call("load_video", Json{{"path", video}}));
    EXPECT_EQ(recent_files().size(), 8u);
    EXPECT_EQ(recent_files().front(), video);
}

// A sound-only file answers zero width, height and fps, and is still added to the recent list.
TEST(LoadVideo, ASoundFileHasNoPictureAndIsRemembered) {
    auto tone = test::make_tone(test::scratch_dir() / "voice.m4a", 1.0).string();
    auto a = call("load_video", Json{{"path", tone}});
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ((*a)["width"], 0);
    EXPECT_EQ((*a)["height"], 0);
    EXPECT_EQ((*a)["fps"], 0.0);
    EXPECT_EQ(recent_files(), std::vector<std::string>{tone});
}

TEST(LoadVideo, AnUnreadableVideoFailsAndChangesNothing) {
    auto bad = test::scratch_dir() / "broken.mp4";
    test::write_file(bad, "not a video");
    set_recent_files({"/r/1"});
    // The configuration file's bytes are compared before and after the call: a probe that fails
    // writes nothing, and its error starts with "ffmpeg: ".
    std::string before = test::read_file(config_path().value());
    auto a = call("load_video", Json{{"path", bad.string()}});
    ASSERT_FALSE(a);
    EXPECT_TRUE(a.error().starts_with("ffmpeg: ")) << a.error();
    EXPECT_EQ(test::read_file(config_path().value()), before);
}

// Even with a configuration file that can't be parsed, the probe is still answered. The broken
// file is left byte for byte as it was, so only remembering the video is lost.
TEST(LoadVideo, AnUnreadableConfigurationCostsOnlyTheRecentFile) {
    auto video = test::make_test_video(test::scratch_dir() / "v.mp4", 1.0).string();
    test::write_file(config_path().value(), "{oops");
    auto a = call("load_video", Json{{"path", video}});
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ((*a)["width"], 320);
    EXPECT_EQ(test::read_file(config_path().value()), "{oops");
}

// Integer times such as 0 and 2 are accepted as seconds. The file must equal srt_text of the same
// lines.
TEST(ExportSrt, WritesTheLinesOrAnEmptyFile) {
    auto path = test::scratch_dir() / "out.srt";
    std::vector<SubLine> lines{{"你好", 0.0, 1.5}, {"world", 2.0, 3.25}};
    ASSERT_EQ(call("export_srt", Json{{"subs", Json::array({{{"text", "你好"}, {"start", 0}, {"end", 1.5}},
                                                            {{"text", "world"}, {"start", 2}, {"end", 3.25}}})},
                                      {"path", path.string()}}),
              Answer(nullptr));
    EXPECT_EQ(test::read_file(path), subtitle::srt_text(lines));

    // An empty list still writes the file, leaving it empty.
    ASSERT_EQ(call("export_srt", Json{{"subs", Json::array()}, {"path", path.string()}}), Answer(nullptr));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(test::read_file(path), "");

    // The parent folder "no" does not exist, so the write fails with an "io: " error.
    auto a = call("export_srt", Json{{"subs", Json::array()}, {"path", (test::scratch_dir() / "no" / "x.srt").string()}});
    ASSERT_FALSE(a);
    EXPECT_TRUE(a.error().starts_with("io: ")) << a.error();
}

// The answer keys come in the order processed, changed, result_name. A video never recorded
// answers false, false and "".
TEST(CheckProcessed, ComparesSizeAndTimeWithTheRegistry) {
    auto video = test::scratch_dir() / "v.mp4";
    test::write_file(video, "12345");
    auto check = [&](const fs::path& v) { return answer_json_text(call("check_processed", Json{{"video", v.string()}}).value()); };
    EXPECT_EQ(check(video), R"({"processed":false,"changed":false,"result_name":""})");

    // Only the file name of the result path is answered as result_name.
    record_processed(video, test::scratch_dir() / "v_AI声.mp4", "md5", "r");
    EXPECT_EQ(check(video), R"({"processed":true,"changed":false,"result_name":"v_AI声.mp4"})");
    // With the size unchanged, moving the modification time back an hour is enough to make the
    // video count as changed.
    fs::last_write_time(video, fs::last_write_time(video) - std::chrono::hours(1));
    EXPECT_EQ(check(video), R"({"processed":true,"changed":true,"result_name":"v_AI声.mp4"})");

    // Entries whose video is gone: changed unless the entry itself holds zeros.
    test::write_file(processed_path().value(),
                     R"([{"video_path":"/gone/a.mp4","video_size":5,"video_mtime":9,"video_md5":"","result_name":"a.mp4","result_md5":"","processed_at":1},)"
                     R"({"video_path":"/gone/b.mp4","video_size":0,"video_mtime":0,"video_md5":"","result_name":"","result_md5":"","processed_at":1}])");
    EXPECT_EQ(check("/gone/a.mp4"), R"({"processed":true,"changed":true,"result_name":"a.mp4"})");
    EXPECT_EQ(check("/gone/b.mp4"), R"({"processed":true,"changed":false,"result_name":""})");
    // The registry file was replaced without v.mp4, so it counts as unprocessed again; the
    // registry is read from the file on each check.
    EXPECT_EQ(check(video), R"({"processed":false,"changed":false,"result_name":""})");
}
