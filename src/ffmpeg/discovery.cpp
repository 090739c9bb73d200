/*
 * Finds the ffmpeg or ffprobe program to start. Sources are tried in order: a configured path, a
 * copy in the data folder's "bin", the folders of PATH, then the tool folders of a ToolSearch. The
 * configured path, the data-folder copy and the tool folders need only hold a regular file, while
 * a PATH entry must also be executable. The environment and the configuration are read again on
 * each call.
 */
#include "ffmpeg/discovery.hpp"

#include <cstdlib>
#include <string_view>

#include <unistd.h>

#include "config_store/folders.hpp"
#include "config_store/tool_path.hpp"

namespace zn::ffmpeg {

namespace fs = std::filesystem;

namespace {

// The error_code overload turns a missing file, a dangling link or a denied lookup into false
// instead of an exception.
bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);  // follows links; errors mean "no"
}

// The copy that the one-click setup downloads (no executable suffix here).
std::optional<std::string> in_data_bin(const std::string& tool) {
    auto dir = data_dir();
    if (!dir) return std::nullopt;
    auto p = *dir / "bin" / tool;
    if (is_regular(p)) return p.string();
    return std::nullopt;
}

std::optional<std::string> locate(const std::string& tool, std::optional<std::string> configured,
                                  const ToolSearch& search) {
    if (configured && is_regular(*configured)) return configured;
    if (auto p = in_data_bin(tool)) return p;
    if (auto p = which_program(tool)) return p;
    return find_in_tool_dirs(tool, search);
}

}  // namespace

std::vector<fs::path> default_tool_dirs() {
    // Tests of a machine without the tools replace the folders (colon-separated; empty = none).
    if (const char* dirs = std::getenv("ZNTK_TOOL_DIRS")) {
        // Empty parts are skipped, so "/a::/b:" gives /a and /b, and a variable that is set but
        // empty gives no folders at all.
        std::vector<fs::path> out;
        std::string_view rest(dirs);
        while (!rest.empty()) {
            auto colon = rest.find(':');
            if (auto part = rest.substr(0, colon); !part.empty()) out.emplace_back(part);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
        return out;
    }
    return {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/opt/local/bin"};
}

std::optional<std::string> which_program(const std::string& program) {
    if (program.empty()) return std::nullopt;
    // access checks execute permission for the real user; a directory already fails the
    // regular-file test.
    auto runnable = [](const std::string& p) { return is_regular(p) && ::access(p.c_str(), X_OK) == 0; };
    if (program.find('/') != std::string::npos) return runnable(program) ? std::optional(program) : std::nullopt;
    const char* search = std::getenv("PATH");
    // An unset or empty PATH finds nothing; no default search path is assumed.
    if (!search || !*search) return std::nullopt;
    std::string_view rest = search;
    for (;;) {
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // An empty entry stands for the current folder: PATH "/usr/bin::" tries /usr/bin/x, then
        // ./x twice, because the trailing colon leaves a last empty entry.
        std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
        if (runnable(candidate)) return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::optional<std::string> find_in_tool_dirs(const std::string& name, const ToolSearch& search) {
    for (const auto& dir : search.tool_dirs) {
        auto p = dir / name;
        // Folders are tried in their listed order and only a regular file counts; execute
        // permission is not checked here.
        if (is_regular(p)) return p.string();
    }
    return std::nullopt;
}

std::optional<std::string> locate_ffmpeg(const ToolSearch& search) {
    return locate("ffmpeg", configured_tool_path("ffmpeg"), search);
}

std::optional<std::string> locate_ffprobe(const ToolSearch& search) {
    // There is no key of its own: ffprobe is looked for beside the configured ffmpeg.
    std::optional<std::string> beside;
    if (auto ff = configured_tool_path("ffmpeg")) {
        // Trailing separators end no component: the last one of "/opt/x/" is "x".
        fs::path p = *ff;
        while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
        // Trailing separators were stripped above so that the last component is replaced rather
        // than appended to: a configured "/opt/bin/ffmpeg/" gives /opt/bin/ffprobe. The result is
        // only a candidate that locate still checks.
        beside = p.replace_filename("ffprobe").string();
    }
    return locate("ffprobe", beside, search);
}

std::string resolve_tool(std::string_view tool, const ToolSearch& search) {
    // When nothing is found the bare name is returned, so the caller always gets a program name to
    // start.
    if (tool == "ffmpeg") return locate_ffmpeg(search).value_or("ffmpeg");
    if (tool == "ffprobe") return locate_ffprobe(search).value_or("ffprobe");
    return std::string(tool);
}

}  // namespace zn::ffmpeg
