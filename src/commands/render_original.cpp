#include "commands/render_original.hpp"

#include "commands/args.hpp"
#include "commands/jobs.hpp"
#include "config_store/store.hpp"
#include "pipeline/render/original_render.hpp"

namespace zn::commands {

Result<nlohmann::ordered_json> cmd_start_phase2_original(const Call& call) {
    std::string video = ZN_TRY(arg_text(call, "videoPath"));
    auto timeline = ZN_TRY(arg_timeline(call, "timeline"));
    bool burn = ZN_TRY(arg_flag(call, "burnSubs"));
    bool denoise = ZN_TRY(arg_flag(call, "denoiseOutput"));
    return start_render_job(*call.events, [=, timeline = std::move(timeline)](const ProgressSink& sink) -> Result<std::filesystem::path> {
        AppConfig cfg = ZN_TRY(load_app_config());
        return pipeline::run_phase2_original(sink, video, timeline, cfg.subtitle, burn, denoise);
    });
}

}  // namespace zn::commands
