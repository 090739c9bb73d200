// The program where file locks act otherwise than on a local disk: on an NFS
// client (an exclusive lock needs a descriptor open for writing) and where
// every lock is refused (no lock service). The first start, keys and the
// configuration saved through the window's commands, and a synthesized-voice
// render that records itself all work; where locks are refused the log says
// so once per file, and a run folder whose run cannot be told ended is kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/headless_fixture.hpp"
#include "pipeline/clone_fixture.hpp"
#include "support/fake_call.hpp"
#include "support/lock_rules.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"
#include "support/self_child.hpp"

using namespace zn;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRefusedWarning = "系统拒绝了文件锁";

struct Rule {
    const char* name;  // ZNTK_TEST_LOCK_RULE
    bool refused;      // every lock is refused, not only some
};

void PrintTo(const Rule& rule, std::ostream* os) { *os << rule.name; }

std::vector<std::string> under(const Rule& rule) { return test::lock_rule_env(rule.name); }

// How often `text` holds the refusal warning naming `lock`.
std::size_t warnings_naming(const std::string& text, const fs::path& lock) {
    const std::string needle = "file=" + lock.string() + " error=";
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        if (text.rfind(kRefusedWarning, at) != std::string::npos) ++n;
    return n;
}

std::string log_files() {
    std::string text;
    for (const auto& e : fs::directory_iterator(test::home_dir() / ".local/state/Zentrik/logs"))
        text += test::read_file(e.path());
    return text;
}

struct LockRules : test::Headless, ::testing::WithParamInterface<Rule> {};

}  // namespace

// Not a test of its own: the body of a child process started by the test below
// under its lock rule. The window's key and configuration commands.
TEST(LockRulesChild, StoresAndRemovesAKeyAndSavesTheConfiguration) {
    const char* voice = std::getenv("ZNTK_TEST_CHILD_VOICE_BASE");
    if (!voice) GTEST_SKIP() << "runs only as a child of the test below";
    ::setenv("HOME", std::getenv("ZNTK_TEST_CHILD_HOME"), 1);
    auto stored = test::call("set_api_key", {{"provider", "mimo"}, {"key", "sk-child"}});
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(test::call("has_api_key", {{"provider", "mimo"}}).value(), true);
    auto removed = test::call("delete_api_key", {{"provider", "mimo"}});
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(test::call("has_api_key", {{"provider", "mimo"}}).value(), false);
    auto saved = test::call("save_config", {{"cfg", {{"voices", {{"source", "custom_api"}}}, {"custom_api_base", voice}}}});
    ASSERT_TRUE(saved) << saved.error();
}

TEST_P(LockRules, FirstStartKeysConfigurationAndARenderAllWork) {
    const Rule rule = GetParam();
    const auto data = test::data_folder();
    auto video = test::make_speech_video(test::scratch_dir() / "src" / "fx.mp4", {"Hello there.", "This is a short test."});
    const fs::path work = video.parent_path() / "fx_缓存";

    // The first start, on a fresh data folder, writes the defaults.
    ASSERT_FALSE(fs::exists(data));
    auto first = run({"--video", video.string(), "-m", "original", "-w", "small", "--ds-key", "k"}, under(rule));
    ASSERT_TRUE(first.status.success()) << first.out << first.err;
    EXPECT_TRUE(fs::exists(data / "app-config.json"));

    // Keys and the configuration, through the window's commands.
    static const std::string speech = test::read_file(test::make_tone(test::scratch_dir() / "f" / "s.mp3", 0.7, 440, 24000));
    test::FakeVoice voice([](const std::string&) { return speech; });
    process::SpawnOptions opts;
    opts.env = under(rule);
    opts.env.push_back("ZNTK_TEST_CHILD_HOME=" + test::home_dir().string());
    opts.env.push_back("ZNTK_TEST_CHILD_VOICE_BASE=" + *voice.config().custom_api_base);
    auto child = process::run_capture(
        test::this_program_running("LockRulesChild.StoresAndRemovesAKeyAndSavesTheConfiguration"), opts);
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->status.success()) << child->out << child->err;
    const auto secrets = json::parse(test::read_file(data / "secrets.json"));
    EXPECT_FALSE(secrets.contains("apikey-mimo")) << secrets;
    EXPECT_TRUE(secrets.contains("apikey-custom_api")) << secrets;

    // The leftover of a run that ended without cleaning up, or of one that still
    // goes on: with locks refused nobody can tell, and it stays.
    const fs::path leftover = work / ".temp_segments" / "0123456789abcdef0123456789abcdef";
    test::write_file(leftover / ".lock", "");

    // A synthesized-voice render with the configuration saved above records itself.
    auto clone = run({"--video", video.string(), "-m", "clone", "--voice", "X", "-w", "small", "--ds-key", "k"},
                     under(rule));
    ASSERT_TRUE(clone.status.success()) << clone.out << clone.err;
    EXPECT_GT(voice.requests(), 0u);
    auto registry = test::read_file(data / "processed_videos.json");
    EXPECT_NE(registry.find("\"result_name\": \"fx_AI声.mp4\""), std::string::npos) << registry;
    EXPECT_TRUE(fs::exists(video.parent_path() / "fx.mp3"));
    // The render's own folder is gone either way; the root only where the leftover stays in it.
    if (rule.refused)
        EXPECT_EQ(std::distance(fs::directory_iterator(work / ".temp_segments"), fs::directory_iterator{}), 1);
    EXPECT_EQ(fs::exists(leftover), rule.refused);
    EXPECT_EQ(fs::exists(work / ".temp_segments"), rule.refused);

    // Refused locks are named in the log, each once per process; the NFS client's rule refuses none.
    const std::string logged = log_files() + child->err;
    if (!rule.refused) {
        EXPECT_EQ(logged.find(kRefusedWarning), std::string::npos) << logged;
        return;
    }
    EXPECT_EQ(warnings_naming(first.out + first.err, data / "app-config.json.lock"), 1u) << first.out << first.err;
    EXPECT_EQ(warnings_naming(child->err, data / "secrets.json.lock"), 1u) << child->err;
    const std::string render = clone.out + clone.err;
    for (const fs::path& lock : {data / "processed_videos.json.lock", work / ".temp.lock", work / "written_files.json.lock"})
        EXPECT_EQ(warnings_naming(render, lock), 1u) << lock << "\n" << render;
    EXPECT_GE(warnings_naming(logged, data / "app-config.json.lock"), 1u) << "the log file names it too";
}

INSTANTIATE_TEST_SUITE_P(Rules, LockRules, ::testing::Values(Rule{"nfs", false}, Rule{"refuse", true}),
                         [](const auto& info) { return std::string(info.param.name); });
