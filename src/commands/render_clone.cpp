#include "commands/render_clone.hpp"

#include "commands/args.hpp"
#include "commands/jobs.hpp"
#include "config_store/store.hpp"
#include "pipeline/render/clone_render.hpp"

namespace zn::commands {

Result<nlohmann::ordered_json> cmd_start_phase2_clone(const Call& call) {
    std::string video = ZN_TRY(arg_text(call, "videoPath"));
    auto timeline = ZN_TRY(arg_timeline(call, "timeline"));
    auto lines = ZN_TRY(arg_lines(call, "subsA"));
    VoiceSource source = ZN_TRY(parse_voice_source_arg(call, "voiceSource"));
    std::string voice_id = ZN_TRY(arg_text(call, "voiceId"));
    bool burn = ZN_TRY(arg_flag(call, "burnSubs"));
    bool denoise = ZN_TRY(arg_flag(call, "denoiseOutput"));
    return start_render_job(
        *call.events, [=, timeline = std::move(timeline), lines = std::move(lines)](
                          const ProgressSink& sink) -> Result<std::filesystem::path> {
            AppConfig cfg = ZN_TRY(load_app_config());
            return pipeline::run_phase2_clone(sink, video, timeline, lines, source, voice_id, cfg, burn, denoise);
        });
}

}  // namespace zn::commands
