/*
 * Tests log setup: parsing level directives, naming and pruning daily log files, and ending the
 * process while another thread keeps logging.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/log_setup.hpp"
#include "logging/log.hpp"
#include "support/scratch.hpp"

using namespace zn::app;
using namespace std::chrono;

TEST(LogSetup, DirectivesAndDailyNames) {
    // Directives are trimmed and matched ignoring case; unknown or empty text gives no level at
    // all.
    EXPECT_EQ(parse_log_directive("debug"), spdlog::level::debug);
    EXPECT_EQ(parse_log_directive(" WARN "), spdlog::level::warn);
    EXPECT_EQ(parse_log_directive("off"), spdlog::level::off);
    EXPECT_FALSE(parse_log_directive("garbage"));
    EXPECT_FALSE(parse_log_directive(""));
    sys_days d = year{2026} / 3 / 7;
    // Only the calendar day enters the name, so a time one minute before midnight still names that
    // day.
    EXPECT_EQ(daily_log_name(d + hours{23} + minutes{59}), "app.2026-03-07.log");
}

TEST(LogSetup, PruneKeepsTheNewestSevenCountingToday) {
    auto dir = zn::test::scratch_dir() / "logs";
    for (int day = 1; day <= 9; ++day) zn::test::write_file(dir / daily_log_name(sys_days{year{2026} / 1 / day}), "x");
    zn::test::write_file(dir / "other.log", "keep");
    // A limit of 7 with today counted leaves room for 6 older files, so of days 1 to 9 the oldest
    // three are removed.
    prune_daily_logs(dir, 7, sys_days{year{2026} / 1 / 10});
    // Today (the 10th) counts, so the 4th..9th stay.
    for (int day = 1; day <= 9; ++day)
        EXPECT_EQ(std::filesystem::exists(dir / daily_log_name(sys_days{year{2026} / 1 / day})), day >= 4) << day;
    EXPECT_TRUE(std::filesystem::exists(dir / "other.log"));
}

// A thread still logging when the process ends (a preview finishing after the
// window closed) must neither crash the exit nor lose the lines logged before it.
TEST(LogSetup, EndingTheProcessUnderALoggingThreadKeepsItsCodeAndItsLines) {
    auto state = zn::test::scratch_dir() / "state";
    for (int round = 0; round < 5; ++round) {
        // Each round runs in a child process whose detached thread never stops logging, yet the
        // child must still exit with code 7.
        EXPECT_EXIT(
            {
                ::setenv("XDG_STATE_HOME", state.c_str(), 1);
                init_logging();
                std::thread([] {
                    for (;;) zn::logging::info("zentrik_lib::preview", "预览会话结束", {});
                }).detach();
                zn::logging::info("zentrik_lib", "last words", {{"round", std::to_string(round)}});
                end_process(7);
            },
            ::testing::ExitedWithCode(7), "");
        auto log = zn::test::read_file(state / "Zentrik" / "logs" / daily_log_name(system_clock::now()));
        // Each round looks for its own round number, so a line from an earlier round cannot
        // satisfy a later one.
        EXPECT_NE(log.find("last words round=" + std::to_string(round)), std::string::npos) << round;
    }
}
