/*
 * Starts the recording render as a job. Each argument is read on its own rather than through
 * read_edit: video path, timeline, the subtitle lines under subsA, the recording's MP3 path and
 * the two flags.
 */
#include "commands/render_recording.hpp"

#include "commands/args.hpp"
#include "commands/jobs.hpp"
#include "config_store/store.hpp"
#include "pipeline/render/recording_render.hpp"

namespace zn::commands {

Result<nlohmann::ordered_json> cmd_start_recording(const Call& call) {
    std::string video = ZN_TRY(arg_text(call, "videoPath"));
    auto timeline = ZN_TRY(arg_timeline(call, "timeline"));
    auto lines = ZN_TRY(arg_lines(call, "subsA"));
    std::string recording = ZN_TRY(arg_text(call, "mp3Path"));
    bool burn = ZN_TRY(arg_flag(call, "burnSubs"));
    bool denoise = ZN_TRY(arg_flag(call, "denoiseOutput"));
    // timeline and lines are moved into the closure and the strings and flags are copied, so the
    // job owns all its inputs after the command returns.
    return start_render_job(
        *call.events, [=, timeline = std::move(timeline), lines = std::move(lines)](
                          const ProgressSink& sink) -> Result<std::filesystem::path> {
            AppConfig cfg = ZN_TRY(load_app_config());
            return pipeline::run_recording(sink, video, timeline, lines, recording, cfg.subtitle, burn, denoise);
        });
}

}  // namespace zn::commands
