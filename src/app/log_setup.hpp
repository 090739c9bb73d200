#pragma once
// Where log lines go: the console and a daily file written by a background thread.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <spdlog/common.h>

namespace zn::app {

// The level filter of a directive (a level name such as "debug"); none when it does not parse.
std::optional<spdlog::level::level_enum> parse_log_directive(const std::string& directive);

// "app.YYYY-MM-DD.log" for the UTC date of `t`.
std::string daily_log_name(std::chrono::system_clock::time_point t);

// Deletes all but the `keep` newest daily log files in `dir` (today's counted even before it exists).
void prune_daily_logs(const std::filesystem::path& dir, std::size_t keep, std::chrono::system_clock::time_point now);

// Installs the process-wide logger: filter from ZNTK_LOG (default info), console on
// standard output, daily file in logs_dir() when it can be made.
void init_logging();

// Writes out every queued line.
void flush_logging();

// Ends the process with `code` once the log and the standard streams are written
// out. Background threads (a render or a preview still finishing after the window
// closed) are not waited for, and nothing static is torn down under them.
[[noreturn]] void end_process(int code);

}  // namespace zn::app
