#pragma once
// The one way ffmpeg and ffprobe are run: argument vector, both outputs
// captured, no time limit, every failure one AppError::Ffmpeg that names the
// tool, the cause, what the tool printed at error level (the tail of its
// diagnostics when nothing) and the argument list (except for capture_ffmpeg,
// whose callers word their own failures). A run that stopped on a full disk
// fails with the disk-full text instead (AppError::Io naming the folder).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "ffmpeg/discovery.hpp"
#include "process/child.hpp"

namespace zn::ffmpeg {

// The debug line of a run: "exec ffmpeg/ffprobe" with the tool name and argv.
void log_exec(std::string_view tool, const std::vector<std::string>& args);

// Runs the tool (resolved through discovery) and answers its standard output.
Result<std::string> exec_tool(std::string_view tool, const std::vector<std::string>& args,
                              const ToolSearch& search = {});

// exec_tool("ffmpeg", args) with the output dropped.
Status run_ffmpeg(const std::vector<std::string>& args, const ToolSearch& search = {});

// The failure of a run that stopped on a full disk: "磁盘空间不足：{folder} …"
// naming the fullest folder it wrote into, ffmpeg's own line after it; none
// when the run failed for another reason.
std::optional<AppError> disk_full_failure(const std::vector<std::string>& args, std::string_view stderr_bytes);

// ffmpeg (resolved through discovery) run to its end with both outputs
// captured, for callers that judge its exit and word its failure themselves
// (its lines carry level marks: failure_lines reads them). Not logged. AppError::Ffmpeg "ffmpeg 启动失败: {reason}" when it cannot start.
Result<process::Captured> capture_ffmpeg(const std::vector<std::string>& args, const ToolSearch& search = {});

}  // namespace zn::ffmpeg
