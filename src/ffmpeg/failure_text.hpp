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

// The last `count` lines of standard error that are not blank, each unchanged,
// joined with " / " (invalid UTF-8 replaced).
std::string last_diagnostic_lines(std::string_view stderr_bytes, std::size_t count);

// The last eight lines of standard error that are not blank, each unchanged,
// joined with " / "; above 1,200 bytes cut to 1,200 characters and " …".
std::string diagnostic_tail(std::string_view stderr_bytes);

// The argument list as ["a", "b"]: quotes and backslashes escaped, a line feed
// as \n, other non-printing characters as \u{hex}.
std::string argv_text(const std::vector<std::string>& args);

// "{tool} 启动失败: {reason}（路径 {program}）"
std::string start_failure_text(std::string_view tool, std::string_view reason, std::string_view program);

// "{tool} 退出码 {code or signal}: {tail} | argv={list}"
std::string exit_failure_text(std::string_view tool, const process::ExitStatus& status,
                              std::string_view stderr_bytes, const std::vector<std::string>& args);

}  // namespace zn::ffmpeg
