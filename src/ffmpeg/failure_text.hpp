#pragma once
// The texts of a failed tool run. Pure functions: the runner fills them in.
#include <string>
#include <string_view>
#include <vector>

#include "process/child.hpp"

namespace zn::ffmpeg {

// Lines of a tool's diagnostics: split at "\n" (a "\r" before it belongs to the
// separator); the text after the last "\n" is a line when not empty.
std::vector<std::string_view> diagnostic_lines(std::string_view text);

// The runner asks the tools to mark each line with its level ("[error] ",
// after an optional "[context @ 0x…] "), so what went wrong can be told from
// the encoder's closing statistics that follow it.
inline constexpr std::string_view kLevelFlagOption = "-loglevel";
inline constexpr std::string_view kLevelFlagValue = "+level";

struct Diagnostics {
    std::string text;                 // standard error with the level marks taken out (valid UTF-8)
    std::vector<std::string> errors;  // the lines printed at error level or worse, unmarked, repeats dropped
};

// Reads a tool's standard error; lines are split at "\n" and at "\r" (the
// progress line is rewritten in place, so an error may follow a "\r").
Diagnostics read_diagnostics(std::string_view stderr_bytes);

// What a failed run said: its last `count` error lines joined with " / ", or,
// when it printed none, the last `count` lines of `text` that are not blank.
std::string failure_lines(std::string_view stderr_bytes, std::size_t count);

// failure_lines for eight lines; above 1,200 bytes cut to 1,200 characters and " …".
std::string diagnostic_tail(std::string_view stderr_bytes);

// Whether the run stopped because a disk was full (or a quota reached).
bool reports_disk_full(std::string_view stderr_bytes);

// The argument list as ["a", "b"]: quotes and backslashes escaped, a line feed
// as \n, other non-printing characters as \u{hex}.
std::string argv_text(const std::vector<std::string>& args);

// "{tool} 启动失败: {reason}（路径 {program}）"
std::string start_failure_text(std::string_view tool, std::string_view reason, std::string_view program);

// "{tool} 退出码 {code or signal}: {tail} | argv={list}"; the tail as diagnostic_tail.
std::string exit_failure_text(std::string_view tool, const process::ExitStatus& status,
                              std::string_view stderr_bytes, const std::vector<std::string>& args);

}  // namespace zn::ffmpeg
