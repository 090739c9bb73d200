#pragma once
// Finding ffmpeg and ffprobe: the configured path, the copies in the data
// folder's "bin", the search path, then well-known installation folders.
// Nothing is cached: every run resolves the program anew.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zn::ffmpeg {

// "/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/opt/local/bin"; ZNTK_TOOL_DIRS
// (colon-separated) replaces them.
std::vector<std::filesystem::path> default_tool_dirs();

// Where discovery looks last. Tests replace the folders to prove "not found"
// on a machine that has the tools installed.
struct ToolSearch {
    std::vector<std::filesystem::path> tool_dirs = default_tool_dirs();
};

// What "which PROGRAM" prints, found without starting it (a child process per
// ffmpeg run costs more than the run's own start on a busy machine): the first
// "<folder>/PROGRAM" along a non-empty PATH (an empty entry is ".") that is a
// regular file we may execute, or PROGRAM itself when it holds a "/"; none when
// nothing is.
std::optional<std::string> which_program(const std::string& program);

// The first regular file named `name` in the tool folders.
std::optional<std::string> find_in_tool_dirs(const std::string& name, const ToolSearch& search = {});

std::optional<std::string> locate_ffmpeg(const ToolSearch& search = {});
// Like locate_ffmpeg, but the configured place is the configured ffmpeg's folder.
std::optional<std::string> locate_ffprobe(const ToolSearch& search = {});

// The program to start for a tool: the located path, or the bare name when
// nothing is found; names other than ffmpeg/ffprobe unchanged.
std::string resolve_tool(std::string_view tool, const ToolSearch& search = {});

}  // namespace zn::ffmpeg
