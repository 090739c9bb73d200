#include "ffmpeg/runner.hpp"

#include "ffmpeg/failure_text.hpp"
#include "logging.hpp"
#include "process/child.hpp"

namespace zn::ffmpeg {

void log_exec(std::string_view tool, const std::vector<std::string>& args) {
    logging::debug("zentrik_lib::ffmpeg", "exec ffmpeg/ffprobe",
                   {{"program", std::string(tool)}, {"argv", argv_text(args)}});
}

Result<std::string> exec_tool(std::string_view tool, const std::vector<std::string>& args,
                              const ToolSearch& search) {
    log_exec(tool, args);
    std::string program = resolve_tool(tool, search);
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    auto run = process::run_capture(argv);
    if (!run) return fail(AppError::Ffmpeg(start_failure_text(tool, run.error().text(), program)));
    if (run->status.success()) return std::move(run->out);
    return fail(AppError::Ffmpeg(exit_failure_text(tool, run->status, run->err, args)));
}

Status run_ffmpeg(const std::vector<std::string>& args, const ToolSearch& search) {
    ZN_TRY(exec_tool("ffmpeg", args, search));
    return {};
}

}  // namespace zn::ffmpeg
