#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "job_control/job_control.hpp"
#include "progress/progress.hpp"

using namespace zn;

TEST(Progress, CommandLineLine) {
    struct Case { float pct; const char* stage; const char* line; };
    const Case cases[] = {
        {5, "extract", "[  5%] extract  步骤 1/4: 提取音频..."},
        {57.5f, "asr", "[ 58%] asr      步骤 1/4: 提取音频..."},
        {58.5f, "asr", "[ 58%] asr      步骤 1/4: 提取音频..."},
        {100, "done", "[100%] done     步骤 1/4: 提取音频..."},
        {0, "deepseek", "[  0%] deepseek 步骤 1/4: 提取音频..."},
        {1, "longerstage", "[  1%] longerstage 步骤 1/4: 提取音频..."},
    };
    for (const auto& c : cases) EXPECT_EQ(progress_line(c.stage, "步骤 1/4: 提取音频...", c.pct), c.line);
}

TEST(Progress, EventPayloadKeepsFieldOrderAndShortFloats) {
    EXPECT_EQ(progress_payload("job-1", "asr", "m\"", 5), R"({"job_id":"job-1","stage":"asr","pct":5.0,"msg":"m\""})");
    EXPECT_EQ(progress_payload("j", "s", "m", 57.5f), R"({"job_id":"j","stage":"s","pct":57.5,"msg":"m"})");
    EXPECT_EQ(progress_payload("j", "s", "m", 0.1f), R"({"job_id":"j","stage":"s","pct":0.1,"msg":"m"})");
    EXPECT_EQ(progress_payload("j", "s", "m", NAN), R"({"job_id":"j","stage":"s","pct":null,"msg":"m"})");
}

namespace {
struct Recorder : EventSink {
    std::vector<std::pair<std::string, std::string>> events;
    void emit(std::string_view e, const std::string& p) override { events.emplace_back(e, p); }
};
}  // namespace

TEST(Progress, WindowedModeEmitsAnEventAndPrintsNothing) {
    Recorder r;
    testing::internal::CaptureStdout();
    emit_progress(ProgressSink{&r, "job-x"}, "extract", "m", 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].first, "phase://progress");
    testing::internal::CaptureStdout();
    emit_progress(cli_progress_sink(), "extract", "m", 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[  5%] extract  m\n");
}

TEST(Progress, FormatHms) {
    EXPECT_EQ(format_hms(3725.9), "01:02:05");
    EXPECT_EQ(format_hms(-3), "00:00:00");
    EXPECT_EQ(format_hms(NAN), "00:00:00");
    EXPECT_EQ(format_hms(360000), "100:00:00");
}

TEST(JobControl, PauseHoldsAndCancelReleasesWithCancelled) {
    clear_job_flags();
    EXPECT_TRUE(checkpoint());
    set_paused(true);
    std::thread canceller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        cancel_job();
    });
    auto r = checkpoint(std::chrono::milliseconds(5));
    canceller.join();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is_cancelled());
    EXPECT_FALSE(JOB_PAUSED.load());
    set_paused(false);
    EXPECT_TRUE(JOB_CANCELLED.load());  // un-pausing does not clear a cancel
    clear_job_flags();
    EXPECT_TRUE(checkpoint());
}
