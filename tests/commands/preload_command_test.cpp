/*
 * Tests the preload_whisper command, which answers null at once while the model load carries on in
 * the background, so each test polls for traces of that background work. The first test runs a
 * fake whisper engine that writes to a log file, then waits for the load event naming the
 * configured model. The second runs with no engine and waits for the warning on the default spdlog
 * logger through LogWaiter. The third damages the config so that the call itself is rejected, and
 * the first two also check that the sink gets no events.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/dispatcher.hpp"
#include "pipeline/phase1_fixture.hpp"
#include "process/child.hpp"
#include "support/recording_sink.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <condition_variable>
#include <mutex>

using namespace zn::commands;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Waits until the file holds `needle` (the preload runs in the background).
bool wait_for_text(const std::filesystem::path& p, const std::string& needle) {
    // Polls up to 200 times, 50 ms apart, so the background load gets about 10 seconds. It returns
    // true as soon as the needle appears.
    for (int i = 0; i < 200; ++i) {
        if (zn::test::read_file(p).find(needle) != std::string::npos) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Collects log lines so a test can wait for one written by a background task.
class LogWaiter : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Swaps the process-wide default logger for one that writes only to this sink at debug level,
    // so any later spdlog call lands here. It must be called before the command runs, or an early
    // warning goes to the old logger and is missed.
    static std::shared_ptr<LogWaiter> install() {
        auto sink = std::make_shared<LogWaiter>();
        auto logger = std::make_shared<spdlog::logger>("waiter", sink);
        logger->set_level(spdlog::level::debug);
        spdlog::set_default_logger(logger);
        return sink;
    }
    // The predicate is checked before waiting, so a line logged before this call is still found.
    // The result is false only if the limit passes without a match.
    bool wait_for(const std::string& needle, std::chrono::milliseconds limit = 30s) {
        std::unique_lock lock(seen_mu_);
        return cv_.wait_for(lock, limit, [&] { return seen_.find(needle) != std::string::npos; });
    }

protected:
    // Keeps only the payload, without level or logger name, so a needle matches the message text
    // alone. It appends under the same mutex that wait_for holds and wakes every waiter to
    // recheck.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::lock_guard lock(seen_mu_);
        seen_.append(msg.payload.data(), msg.payload.size()).push_back('\n');
        cv_.notify_all();
    }
    void flush_() override {}

private:
    std::mutex seen_mu_;
    std::condition_variable cv_;
    // Every payload seen so far, one per line. It is never cleared, so a needle can match anywhere
    // in the history.
    std::string seen_;
};

}  // namespace

TEST(PreloadWhisper, AnswersAtOnceAndLoadsTheConfiguredModel) {
    auto log = zn::test::scratch_dir() / "whisper.log";
    zn::test::use_fake_whisper(log);
    ::setenv("ZNTK_PYTHON", zn::process::find_in_path("python3").value().c_str(), 1);
    zn::test::write_app_config(json{{"whisper", {{"model_size", "medium"}, {"device", "auto"}, {"compute_type", "auto"}}}});
    zn::test::RecordingSink sink;
    // The answer is already null here although the load may not have finished; the load is
    // confirmed afterwards through the log.
    EXPECT_EQ(invoke_and_wait("preload_whisper", json::object(), sink), Answer(nullptr));
    EXPECT_TRUE(wait_for_text(log, R"("event": "load", "model": "medium")")) << zn::test::read_file(log);
    EXPECT_TRUE(sink.events().empty());
}

TEST(PreloadWhisper, WithoutAnEngineAnswersNullAndWarns) {
    auto log = LogWaiter::install();
    zn::test::RecordingSink sink;
    EXPECT_EQ(invoke_and_wait("preload_whisper", json::object(), sink), Answer(nullptr));
    // With no engine available, the failure shows up only as a logged warning; the call still
    // answers null.
    EXPECT_TRUE(log->wait_for("whisper 预载失败（首次处理时会重试加载） error=asr: 未找到本地语音识别引擎"));
    EXPECT_TRUE(sink.events().empty());
}

TEST(PreloadWhisper, AConfigurationFailureRejectsTheCall) {
    // A config file that does not parse fails before any background work starts, so the error
    // reaches the caller with its config: prefix.
    zn::test::write_file(zn::test::data_folder() / "app-config.json", "{ damaged");
    zn::test::RecordingSink sink;
    auto a = invoke_and_wait("preload_whisper", json::object(), sink);
    ASSERT_FALSE(a);
    EXPECT_TRUE(a.error().starts_with("config: ")) << a.error();
}
