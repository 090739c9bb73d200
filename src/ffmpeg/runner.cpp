#include "ffmpeg/runner.hpp"

#include <algorithm>

#include <sys/stat.h>

#include "ffmpeg/failure_text.hpp"
#include "fs/disk_space.hpp"
#include "logging/log.hpp"
#include "process/child.hpp"

namespace zn::ffmpeg {

void log_exec(std::string_view tool, const std::vector<std::string>& args) {
    logging::debug("zentrik_lib::ffmpeg", "exec ffmpeg/ffprobe",
                   {{"program", std::string(tool)}, {"argv", argv_text(args)}});
}

namespace {

namespace stdfs = std::filesystem;

// The tool marks each line of its diagnostics with its level; a level the
// caller asks for later in the list still decides what is printed.
Result<process::Captured> run_program(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    argv.reserve(args.size() + 3);
    argv.push_back(program);
    argv.emplace_back(kLevelFlagOption);
    argv.emplace_back(kLevelFlagValue);
    argv.insert(argv.end(), args.begin(), args.end());
    return process::run_capture(argv);
}

// The folders a run writes into: those holding an argument that names a file
// in an existing folder and is not an input.
std::vector<stdfs::path> written_folders(const std::vector<std::string>& args) {
    std::vector<stdfs::path> folders;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].empty() || args[i].starts_with('-') || (i > 0 && args[i - 1] == "-i")) continue;
        const stdfs::path parent = stdfs::path(args[i]).parent_path();
        struct stat st {};
        if (parent.empty() || ::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (std::find(folders.begin(), folders.end(), parent) == folders.end()) folders.push_back(parent);
    }
    return folders;
}

// ffmpeg's line of the cause for the end of the disk-full text: the last one,
// which names the file it could not finish.
std::string disk_full_line(std::string_view stderr_bytes) {
    const auto errors = read_diagnostics(stderr_bytes).errors;
    for (auto it = errors.rbegin(); it != errors.rend(); ++it)
        if (reports_disk_full(*it)) return *it;
    return "No space left on device";
}

}  // namespace

std::optional<AppError> disk_full_failure(const std::vector<std::string>& args, std::string_view stderr_bytes) {
    if (!reports_disk_full(stderr_bytes)) return std::nullopt;
    // Of the folders written to, the one with the least room left is the one that ran out.
    std::optional<stdfs::path> fullest;
    std::uint64_t least = 0;
    for (const auto& folder : written_folders(args)) {
        auto room = fs::free_bytes(folder);
        if (!fullest || (room && *room < least)) {
            fullest = folder;
            least = room.value_or(least);
        }
    }
    std::string text = fullest ? fs::disk_full_text(*fullest) : std::string(fs::kDiskFullPrefix);
    return AppError::Io(text + "（" + disk_full_line(stderr_bytes) + "）");
}

Result<std::string> exec_tool(std::string_view tool, const std::vector<std::string>& args,
                              const ToolSearch& search) {
    log_exec(tool, args);
    std::string program = resolve_tool(tool, search);
    auto run = run_program(program, args);
    if (!run) return fail(AppError::Ffmpeg(start_failure_text(tool, run.error().text(), program)));
    // ffmpeg may end with 0 when only closing its output failed: that output is not whole.
    if (run->status.success() && !reports_disk_full(run->err)) return std::move(run->out);
    if (auto full = disk_full_failure(args, run->err)) return fail(*full);
    return fail(AppError::Ffmpeg(exit_failure_text(tool, run->status, run->err, args)));
}

Status run_ffmpeg(const std::vector<std::string>& args, const ToolSearch& search) {
    ZN_TRY(exec_tool("ffmpeg", args, search));
    return {};
}

Result<process::Captured> capture_ffmpeg(const std::vector<std::string>& args, const ToolSearch& search) {
    auto run = run_program(resolve_tool("ffmpeg", search), args);
    if (!run) return fail(AppError::Ffmpeg("ffmpeg 启动失败: " + run.error().text()));
    return run;
}

}  // namespace zn::ffmpeg
