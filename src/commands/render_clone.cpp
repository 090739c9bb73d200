/*
 * Starts the cloned-voice render as a job. The command reads the edit up to its voice source, plus
 * voiceId and the two flags, and hands start_render_job a closure that owns its own copies of
 * them.
 */
#include "commands/render_clone.hpp"

#include "commands/args.hpp"
#include "commands/edit_reader.hpp"
#include "commands/jobs.hpp"
#include "config_store/store.hpp"
#include "pipeline/render/clone_render.hpp"

namespace zn::commands {

Result<nlohmann::ordered_json> cmd_start_phase2_clone(const Call& call) {
    preview::EditArgs edit;
    ZN_CHECK(read_edit(call, edit, EditKeys::UpToVoiceSource));
    std::string voice_id = ZN_TRY(arg_text(call, "voiceId"));
    bool burn = ZN_TRY(arg_flag(call, "burnSubs"));
    bool denoise = ZN_TRY(arg_flag(call, "denoiseOutput"));
    return start_render_job(
        *call.events, [=, edit = std::move(edit)](const ProgressSink& sink) -> Result<std::filesystem::path> {
            // The configuration is loaded when the job runs, not when the command is called, so a
            // load failure becomes the job's result rather than the command's.
            AppConfig cfg = ZN_TRY(load_app_config());
            return pipeline::run_phase2_clone(sink, edit.video_path, edit.timeline, edit.subs, edit.voice_source,
                                              voice_id, cfg, burn, denoise);
        });
}

}  // namespace zn::commands
