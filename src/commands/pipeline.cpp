#include "commands/pipeline.hpp"

#include "commands/args.hpp"
#include "commands/command_modules.hpp"
#include "commands/jobs.hpp"
#include "commands/render_original.hpp"
#include "ffmpeg/noise.hpp"
#include "job_control/job_control.hpp"

namespace zn::commands {

Result<nlohmann::ordered_json> cmd_cancel_job(const Call&) {
    zn::cancel_job();
    return nullptr;
}

Result<nlohmann::ordered_json> cmd_set_paused(const Call& call) {
    bool paused = ZN_TRY(arg_flag(call, "paused"));
    zn::set_paused(paused);
    return nullptr;
}

Result<nlohmann::ordered_json> cmd_detect_noise(const Call& call) {
    std::string video = ZN_TRY(arg_text(call, "videoPath"));
    bool noisy = ZN_TRY(ffmpeg::check_noise_floor(video));
    return noisy;
}

void register_pipeline_commands(CommandTable& t) {
    t.emplace("cancel_job", Command{CommandKind::Immediate, cmd_cancel_job});
    t.emplace("set_paused", Command{CommandKind::Immediate, cmd_set_paused});
    t.emplace("detect_noise", Command{CommandKind::Async, cmd_detect_noise});
    t.emplace("start_phase2_original", Command{CommandKind::Starting, cmd_start_phase2_original});
}

}  // namespace zn::commands
