// The configuration, API-key and edit-file commands on a fresh home folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "config_store/api_keys.hpp"
#include "commands/dispatcher.hpp"
#include "config_store/config_json.hpp"
#include "config_store/folders.hpp"
#include "support/fake_call.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::commands;
using nlohmann::json;
using zn::test::call;
namespace fs = std::filesystem;

namespace {

// Keeps only the permission bits, masking off the file type, so results compare directly with
// 0600.
unsigned mode_of(const fs::path& p) {
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// value() throws when no path is available, failing the test at once.
fs::path cfg_file() { return config_path().value(); }
fs::path secrets_file() { return secrets_path().value(); }

}  // namespace

TEST(ConfigCommands, GetConfigAnswersTheFileAsCompactJson) {
    // On a fresh home the first read writes the default config as pretty JSON and answers the same
    // config in compact form.
    auto a = call("get_config", json::object());
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(answer_json_text(*a), app_config_to_json(default_app_config()));
    EXPECT_EQ(test::read_file(cfg_file()), app_config_to_pretty_json(default_app_config()));

    AppConfig stored;
    stored.gap_threshold = 0.75;
    stored.recent_files = {"/v/a.mp4"};
    test::write_file(cfg_file(), app_config_to_pretty_json(stored));
    // A stored file is answered as written, not replaced by defaults.
    EXPECT_EQ(answer_json_text(call("get_config", json::object()).value()), app_config_to_json(stored));

    test::write_file(cfg_file(), "{oops");
    auto broken = call("get_config", json::object());
    ASSERT_FALSE(broken);
    // Unparsable text is reported as an error beginning with config, not silently reset.
    EXPECT_TRUE(broken.error().starts_with("config: ")) << broken.error();
}

TEST(ConfigCommands, SaveConfigNormalisesWritesOwnerOnlyAndSkipsUnchangedText) {
    // gap_threshold 2 becomes 2.0, missing keys take defaults and the unknown nope is dropped; the
    // answer is this normalised config.
    auto a = call("save_config", json{{"cfg", {{"gap_threshold", 2}, {"burn_subs", false}, {"nope", 1}}}});
    ASSERT_TRUE(a) << a.error();
    AppConfig want;
    want.gap_threshold = 2.0;
    want.burn_subs = false;
    EXPECT_EQ(answer_json_text(*a), app_config_to_json(want)) << "defaults filled in, unknown keys gone";
    EXPECT_EQ(test::read_file(cfg_file()), app_config_to_pretty_json(want));
    EXPECT_EQ(mode_of(cfg_file()), 0600u);
    // The save leaves no .tmp file behind.
    EXPECT_FALSE(fs::exists(cfg_file().string() + ".tmp"));

    // Backdating the file by a day shows whether the next save rewrote it: identical normalised
    // text leaves the time unchanged and makes no backup.
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(cfg_file(), old);
    ASSERT_TRUE(call("save_config", json{{"cfg", {{"gap_threshold", 2.0}, {"burn_subs", false}}}}));
    EXPECT_EQ(fs::last_write_time(cfg_file()), old) << "the same text is not written again";
    EXPECT_FALSE(fs::exists(cfg_file().string() + ".bak"));

    // Changed text replaces the file and keeps the previous contents as a .bak copy.
    ASSERT_TRUE(call("save_config", json{{"cfg", json::object()}}));
    EXPECT_EQ(test::read_file(cfg_file()), app_config_to_pretty_json(default_app_config()));
    EXPECT_EQ(test::read_file(cfg_file().string() + ".bak"), app_config_to_pretty_json(want));
}

TEST(ConfigCommands, SaveConfigRefusesAConfigThatDoesNotFitAndWritesNothing) {
    // null, a string, a subtitle object holding only font_size, and a string gap_threshold are all
    // refused under the cfg argument, and no file is created.
    for (json cfg : {json(nullptr), json("x"), json{{"subtitle", {{"font_size", 48}}}}, json{{"gap_threshold", "1"}}}) {
        SCOPED_TRACE(cfg.dump());
        auto a = call("save_config", json{{"cfg", cfg}});
        ASSERT_FALSE(a);
        EXPECT_TRUE(a.error().starts_with("invalid args `cfg` for command `save_config`: ")) << a.error();
        EXPECT_FALSE(fs::exists(cfg_file()));
    }
}

TEST(ConfigCommands, ApiKeysAreStoredAsGivenOwnerOnly) {
    // Keys are stored exactly as given, spaces kept, under apikey- plus the provider; a second set
    // overwrites the first.
    ASSERT_EQ(call("set_api_key", json{{"provider", "volcano"}, {"key", "first"}}), Answer(nullptr));
    ASSERT_EQ(call("set_api_key", json{{"provider", "volcano"}, {"key", "  second "}}), Answer(nullptr));
    ASSERT_EQ(call("set_api_key", json{{"provider", "my own"}, {"key", ""}}), Answer(nullptr));
    EXPECT_EQ(load_secrets(), (SecretsMap{{"apikey-my own", ""}, {"apikey-volcano", "  second "}}));
    EXPECT_EQ(mode_of(secrets_file()), 0600u);
    // Presence is what counts, so an empty stored key still answers true.
    EXPECT_EQ(call("has_api_key", json{{"provider", "my own"}}), Answer(true)) << "an empty key counts";
    EXPECT_EQ(call("has_api_key", json{{"provider", "zhipu"}}), Answer(false));

    ASSERT_EQ(call("delete_api_key", json{{"provider", "volcano"}}), Answer(nullptr));
    // Deleting a key that was never set succeeds too.
    ASSERT_EQ(call("delete_api_key", json{{"provider", "never-set"}}), Answer(nullptr));
    EXPECT_EQ(load_secrets(), (SecretsMap{{"apikey-my own", ""}}));
    EXPECT_EQ(call("has_api_key", json{{"provider", "volcano"}}), Answer(false));
}

TEST(ConfigCommands, DeletingWithoutAStoreCreatesAnEmptyOneAndLeavesEnvironmentKeys) {
    ::setenv("MINIMAX_API_KEY", "from-env", 1);
    // has_api_key also sees the environment variable, so deleting the stored key leaves the answer
    // true.
    EXPECT_EQ(call("has_api_key", json{{"provider", "minimax"}}), Answer(true));
    ASSERT_EQ(call("delete_api_key", json{{"provider", "minimax"}}), Answer(nullptr));
    // With no store yet, delete writes an empty {} file, still owner-only.
    EXPECT_EQ(test::read_file(secrets_file()), "{}");
    EXPECT_EQ(mode_of(secrets_file()), 0600u);
    EXPECT_EQ(call("has_api_key", json{{"provider", "minimax"}}), Answer(true));
    ::unsetenv("MINIMAX_API_KEY");
}

TEST(EditFileCommands, SavedEditRoundTripsBesideTheVideo) {
    auto video = (test::scratch_dir() / "lectures" / "第一课.mp4").string();
    // With no edit saved yet, loading answers null rather than failing.
    EXPECT_EQ(call("load_subs_edit", json{{"video", video}}), Answer(nullptr));

    // Leading spaces, a tab, a trailing newline and non-ASCII text must all survive byte for byte.
    std::string data = "  {\"rows\": [1, 2]}\n\t中文 \n";
    ASSERT_EQ(call("save_subs_edit", json{{"video", video}, {"data", data}}), Answer(nullptr));
    // The edit lives in a work folder named from the video's stem plus _缓存, under 字幕.
    auto file = test::scratch_dir() / "lectures" / "第一课_缓存" / "字幕" / "subs_edited.json";
    EXPECT_EQ(test::read_file(file), data);
    EXPECT_EQ(call("load_subs_edit", json{{"video", video}}), Answer(data));
    // No temporary file may remain in the folder after a save.
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

    // Bytes that are not valid UTF-8 make loading answer null instead of an error.
    test::write_file(file, "bad \xff bytes");
    EXPECT_EQ(call("load_subs_edit", json{{"video", video}}), Answer(nullptr));
}

TEST(EditFileCommands, SavingAnEditReplacesTheFileWholeThroughARename) {
    auto video = (test::scratch_dir() / "a.mp4").string();
    ASSERT_TRUE(call("save_subs_edit", json{{"video", video}, {"data", "old edit"}}));
    auto file = test::scratch_dir() / "a_缓存" / "字幕" / "subs_edited.json";
    // A second name for the old file: an in-place write would show through it.
    fs::create_hard_link(file, test::scratch_dir() / "old-link");
    ASSERT_TRUE(call("save_subs_edit", json{{"video", video}, {"data", "new"}}));
    EXPECT_EQ(test::read_file(file), "new");
    // The link keeping the old text shows the save wrote a new file and renamed it over the name,
    // not into the old one.
    EXPECT_EQ(test::read_file(test::scratch_dir() / "old-link"), "old edit");
}

TEST(EditFileCommands, SavingFailsWhenTheWorkFolderCannotBeMade) {
    // A regular file where the work folder must go makes folder creation fail, reported as an io
    // error.
    test::write_file(test::scratch_dir() / "v_缓存", "a file where the folder belongs");
    auto a = call("save_subs_edit", json{{"video", (test::scratch_dir() / "v.mp4").string()}, {"data", "x"}});
    ASSERT_FALSE(a);
    EXPECT_TRUE(a.error().starts_with("io: ")) << a.error();
}

TEST(EditFileCommands, OutputTimingIsReadOnlyForTheThreeVoiceModes) {
    auto video = (test::scratch_dir() / "v.mp4").string();
    auto subs = test::scratch_dir() / "v_缓存" / "字幕";
    // Without a timing file the answer is null.
    EXPECT_EQ(call("load_new_times", json{{"video", video}, {"mode", "clone"}}), Answer(nullptr));
    for (std::string mode : {"original", "clone", "recording", "other"})
        test::write_file(subs / ("new_times_" + mode + ".json"), "[" + mode + "]");
    for (std::string mode : {"original", "clone", "recording"})
        EXPECT_EQ(call("load_new_times", json{{"video", video}, {"mode", mode}}), Answer("[" + mode + "]"));
    // Only the three exact lower-case modes are read; other, a capitalised mode, an empty string
    // and path-like strings answer null even where a file for other exists.
    for (std::string mode : {"other", "Clone", "", "/../../", "clone/../other"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(call("load_new_times", json{{"video", video}, {"mode", mode}}), Answer(nullptr));
    }
}
