/*
 * Starts the original-voice render as a job from the edit read up to its timeline; no voice
 * arguments are read.
 */
#include "commands/render_original.hpp"

#include "commands/args.hpp"
#include "commands/edit_reader.hpp"
#include "commands/jobs.hpp"
#include "config_store/store.hpp"
#include "pipeline/render/original_render.hpp"

namespace zn::commands {

Result<nlohmann::ordered_json> cmd_start_phase2_original(const Call& call) {
    preview::EditArgs edit;
    ZN_CHECK(read_edit(call, edit, EditKeys::UpToTimeline));
    bool burn = ZN_TRY(arg_flag(call, "burnSubs"));
    bool denoise = ZN_TRY(arg_flag(call, "denoiseOutput"));
    return start_render_job(*call.events, [=, edit = std::move(edit)](const ProgressSink& sink) -> Result<std::filesystem::path> {
        AppConfig cfg = ZN_TRY(load_app_config());
        // Only the video path and timeline come from the edit; the subtitle settings come from the
        // configuration loaded inside the job.
        return pipeline::run_phase2_original(sink, edit.video_path, edit.timeline, cfg.subtitle, burn, denoise);
    });
}

}  // namespace zn::commands
