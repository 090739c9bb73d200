/*
 * Checks how the configuration file is loaded, saved and updated on disk inside a fresh scratch
 * home. A first load creates the data folders and an owner-only default file, and a save that
 * changes nothing leaves the file alone. A save that changes the text moves the previous text to a
 * ".bak" beside it. A damaged file is recovered from a parsable backup, and failing that the load
 * fails without overwriting anything. Concurrent saves, upserts and updates may not tear the file
 * or lose a change, because each re-reads the stored record before writing.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <sstream>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "config_store/config_json.hpp"
#include "config_store/folders.hpp"
#include "config_store/store.hpp"
#include "support/scratch.hpp"

using namespace zn;
namespace fs = std::filesystem;

namespace {

// Recomputed on each call, so it follows environment changes such as the XDG_DATA_HOME set in
// UpsertCustomVoice.
fs::path cfg_file() { return config_path().value(); }
fs::path bak_file() { return fs::path(cfg_file().string() + ".bak"); }

unsigned mode_of(const fs::path& p) {
    // st is zero-initialised and the stat result is not checked, so a path that cannot be read
    // yields mode 0.
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

AppConfig sample(std::uint32_t version) {
    AppConfig c;
    c.version = version;
    c.asr_provider = "volcano";
    return c;
}

}  // namespace

TEST(ConfigStore, FirstStartCreatesFoldersAndDefaults) {
    auto home = test::home_dir();
    // Each test starts from an empty home, so the load below is a first start.
    ASSERT_FALSE(fs::exists(home / ".local"));
    EXPECT_EQ(load_app_config().value(), default_app_config());
    for (auto p : {data_dir().value(), models_dir().value(), audio_previews_dir().value(), logs_dir().value()})
        EXPECT_TRUE(fs::is_directory(p)) << p;
    EXPECT_EQ(test::read_file(cfg_file()), app_config_to_pretty_json(default_app_config()));
    EXPECT_EQ(mode_of(cfg_file()), 0600u);
    EXPECT_FALSE(fs::exists(bak_file()));
    // No temporary sibling may be left behind after the write.
    EXPECT_FALSE(fs::exists(cfg_file().string() + ".tmp"));
}

TEST(ConfigStore, MissingFileBesideABackupGetsDefaultsAndLeavesTheBackup) {
    test::write_file(bak_file(), app_config_to_pretty_json(sample(9)));
    EXPECT_EQ(load_app_config().value(), default_app_config());
    // The backup is neither restored nor replaced: it still holds version 9.
    EXPECT_EQ(parse_app_config(test::read_file(bak_file())).value().version, 9u);
}

TEST(ConfigStore, UnchangedSaveTouchesNothing) {
    ASSERT_TRUE(save_app_config(sample(2)));
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // The file is back-dated a day. If the second, identical save rewrote it, the write time would
    // change.
    fs::last_write_time(cfg_file(), old);
    ASSERT_TRUE(save_app_config(sample(2)));
    EXPECT_EQ(fs::last_write_time(cfg_file()), old);
    EXPECT_FALSE(fs::exists(bak_file()));
    EXPECT_EQ(load_app_config().value(), sample(2));
}

TEST(ConfigStore, ChangedSaveKeepsThePreviousTextAsOwnerOnlyBackup) {
    std::string compact = app_config_to_json(sample(2));
    test::write_file(cfg_file(), compact);
    fs::permissions(cfg_file(), fs::perms(0644));
    // Same record, other layout: rewritten.
    ASSERT_TRUE(save_app_config(sample(2)));
    EXPECT_EQ(test::read_file(cfg_file()), app_config_to_pretty_json(sample(2)));
    // The backup holds the previous bytes exactly, in their compact layout.
    EXPECT_EQ(test::read_file(bak_file()), compact);
    EXPECT_EQ(mode_of(cfg_file()), 0600u);
    // The backup is owner-only as well, even though the replaced file was 0644.
    EXPECT_EQ(mode_of(bak_file()), 0600u);
}

TEST(ConfigStore, DamagedFileRecoversFromBackupWithoutLosingIt) {
    std::string good = app_config_to_pretty_json(sample(5));
    test::write_file(bak_file(), good);
    test::write_file(cfg_file(), "{\"version\": 1,,}");
    std::ostringstream log;
    // The default logger is routed into a string with only level and message, so the two warnings
    // can be compared whole. The parse error points at column 15, the second comma.
    auto logger = std::make_shared<spdlog::logger>("t", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
    logger->set_pattern("%l %v");
    spdlog::set_default_logger(logger);
    EXPECT_EQ(load_app_config().value(), sample(5));
    EXPECT_EQ(log.str(),
              "warning zentrik_lib::config_store: app-config.json 解析失败，尝试 .bak 备份 path=" + cfg_file().string() +
                  " error=io: key must be a string at line 1 column 15\n"
                  "warning zentrik_lib::config_store: 从 .bak 恢复了配置\n");
    // The configuration file is rewritten with the backup's text.
    EXPECT_EQ(test::read_file(cfg_file()), good);
    // The backup still holds the good record, not the damaged text.
    EXPECT_EQ(test::read_file(bak_file()), good);
}

TEST(ConfigStore, DamagedFileWithoutUsableBackupFails) {
    struct Case { std::string config; std::optional<std::string> backup; };
    // The three cases are trailing text with no backup, a backup that is itself unparsable, and
    // bytes that are not UTF-8.
    const Case cases[] = {
        {"{} x", std::nullopt},
        {"{} x", "[1,"},
        {"\xff\xfe{}", std::nullopt},  // not UTF-8: a read failure
    };
    for (const auto& c : cases) {
        // Clears the data folder so that a backup written for one case cannot serve the next.
        fs::remove_all(data_dir().value());
        test::write_file(cfg_file(), c.config);
        if (c.backup) test::write_file(bak_file(), *c.backup);
        auto r = load_app_config();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), AppError::Kind::Config);
        std::string prefix = "config: 解析 " + cfg_file().string() + " 失败，且没有可用的 .bak 备份：io: ";
        EXPECT_EQ(app_error_text(r.error()).substr(0, prefix.size()), prefix);
        EXPECT_EQ(test::read_file(cfg_file()), c.config);  // nothing overwritten
    }
    // Only the last case's file is left, and its error reports invalid UTF-8.
    EXPECT_NE(app_error_text(load_app_config().error()).find("valid UTF-8"), std::string::npos);
}

TEST(ConfigStore, AnUnreadableFileIsNotTreatedAsMissing) {
    // A directory sits where the file should be: it exists but cannot be read, so the load fails
    // and writes no defaults over it.
    fs::create_directories(cfg_file());  // exists, but cannot be read as a file
    auto r = load_app_config();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), AppError::Kind::Config);
    EXPECT_TRUE(fs::is_directory(cfg_file()));
}

TEST(ConfigStore, ConcurrentSavesLeaveOneWholeRecord) {
    std::vector<std::thread> threads;
    // Eight threads save two records each. Every record has asr_provider "volcano", so any one
    // whole record passes, while a torn or interleaved write would fail to parse.
    for (std::uint32_t i = 1; i <= 8; ++i)
        threads.emplace_back([i] {
            for (int k = 0; k < 2; ++k) EXPECT_TRUE(save_app_config(sample(i * 10 + k)));
        });
    for (auto& t : threads) t.join();
    auto cfg = parse_app_config(test::read_file(cfg_file()));
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->asr_provider, "volcano");
}

TEST(ConfigStore, UpsertCustomVoice) {
    AppConfig cfg;
    cfg.voices.custom_voices = {{"a", "old", VoiceSource::Minimax, true, "/p.mp3"}};
    ASSERT_TRUE(save_app_config(cfg));
    // For an existing id only the name changes. The source passed here is ignored, and is_english
    // and preview_path are kept.
    EXPECT_TRUE(upsert_custom_voice(cfg, "a", "new", VoiceSource::Volcano));
    EXPECT_TRUE(upsert_custom_voice(cfg, "b", "bee", VoiceSource::Aliyun));
    std::vector<Voice> want = {{"a", "new", VoiceSource::Minimax, true, "/p.mp3"},
                               {"b", "bee", VoiceSource::Aliyun, false, std::nullopt}};
    EXPECT_EQ(cfg.voices.custom_voices, want);
    EXPECT_EQ(load_app_config().value().voices.custom_voices, want);

    // A failing save keeps the change in memory only.
    test::write_file(test::scratch_dir() / "blocker", "");
    ::setenv("XDG_DATA_HOME", (test::scratch_dir() / "blocker").c_str(), 1);
    // XDG_DATA_HOME now names a regular file, so the save cannot create its folders. The upsert
    // returns false, but the in-memory copy still gains voice "c".
    EXPECT_FALSE(upsert_custom_voice(cfg, "c", "sea", VoiceSource::Volcano));
    EXPECT_EQ(cfg.voices.custom_voices.size(), 3u);
    ::unsetenv("XDG_DATA_HOME");
    // The disk still holds the two voices saved earlier.
    EXPECT_EQ(load_app_config().value().voices.custom_voices, want);
}

TEST(ConfigStore, AVoiceRegisteredFromAStaleCopyKeepsChangesSavedMeanwhile) {
    AppConfig stale = load_app_config().value();
    auto u = update_app_config([](AppConfig& c) { c.recent_files = {"/v/a.mp4"}; });
    ASSERT_TRUE(u && u->saved);
    // The upsert works from the stored record, so the recent_files saved meanwhile survive, and
    // the caller's stale copy is replaced by what was saved.
    ASSERT_TRUE(upsert_custom_voice(stale, "S_1", "mine", VoiceSource::Volcano));
    auto now = load_app_config().value();
    EXPECT_EQ(now.recent_files, std::vector<std::string>{"/v/a.mp4"});
    ASSERT_EQ(now.voices.custom_voices.size(), 1u);
    EXPECT_EQ(stale, now) << "the caller's copy is the record as saved";
}

TEST(ConfigStore, ConcurrentUpdatesAreNeverLost) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i] {
            for (int k = 0; k < 5; ++k) {
                std::string id = std::to_string(i) + "-" + std::to_string(k);
                // Four odd threads add five voices each and four even threads add five recent
                // files each, giving 20 of each if no update is lost.
                if (i % 2) {
                    AppConfig cfg = load_app_config().value();
                    EXPECT_TRUE(upsert_custom_voice(cfg, id, "v", VoiceSource::Aliyun));
                } else {
                    auto u = update_app_config([&](AppConfig& c) { c.recent_files.push_back(id); });
                    EXPECT_TRUE(u && u->saved);
                }
            }
        });
    for (auto& t : threads) t.join();
    auto cfg = load_app_config().value();
    EXPECT_EQ(cfg.recent_files.size(), 20u);
    EXPECT_EQ(cfg.voices.custom_voices.size(), 20u);
}

TEST(ConfigStore, AnUpdateOfAnUnreadableFileChangesNothing) {
    test::write_file(cfg_file(), "{} x");
    bool called = false;
    // The stored text cannot be parsed, so the update fails before the callback runs and the file
    // keeps its bytes.
    auto u = update_app_config([&](AppConfig&) { called = true; });
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error().kind(), AppError::Kind::Config);
    EXPECT_FALSE(called);
    EXPECT_EQ(test::read_file(cfg_file()), "{} x");
}
