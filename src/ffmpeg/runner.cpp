#include "ffmpeg/runner.hpp"

#include "ffmpeg/failure_text.hpp"
#include "logging.hpp"
#include "process/child.hpp"

namespace zn::ffmpeg {

void log_exec(std::string_view tool, const std::vector<std::string>& args) {
    logging::debug("zentrik_lib::ffmpeg", "exec ffmpeg/ffprobe",
                   {{"program", std::string(tool)}, {"argv", argv_text(args)}});
}

namespace {

Result<process::Captured> run_program(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return process::run_capture(argv);
}

}  // namespace

Result<std::string> exec_tool(std::string_view tool, const std::vector<std::string>& args,
                              const ToolSearch& search) {
    log_exec(tool, args);
    std::string program = resolve_tool(tool, search);
    auto run = run_program(program, args);
    if (!run) return fail(AppError::Ffmpeg(start_failure_text(tool, run.error().text(), program)));
    if (run->status.success()) return std::move(run->out);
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
