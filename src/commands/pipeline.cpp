/*
 * Commands that drive the processing pipeline and its shared job flags. start_phase1 reads its
 * arguments, and start_job then runs phase1_job on a detached thread. That thread loads the
 * configuration, resolves the chat provider and runs phase one. The job ends with a result event
 * followed by a finished event, or with a single error event. cancel_job and set_paused only set
 * the shared flags, which start_job clears again. preload_whisper starts a background model load
 * and answers at once.
 */
#include "commands/pipeline.hpp"

#include <thread>

#include "app/preload.hpp"
#include "commands/args.hpp"
#include "commands/command_modules.hpp"
#include "commands/jobs.hpp"
#include "commands/render_clone.hpp"
#include "commands/render_original.hpp"
#include "commands/render_recording.hpp"
#include "config_store/store.hpp"
#include "deepseek/provider.hpp"
#include "pipeline/work/noise_memo.hpp"
#include "job_control/job_control.hpp"
#include "logging/log.hpp"
#include "pipeline/phase1/phase1.hpp"
#include "pipeline/phase1/phase1_steps.hpp"
#include "pipeline/phase1/qc_apply.hpp"

namespace zn::commands {

namespace {

struct Phase1Args {
    std::string video_path;
    std::string voice_id;
    bool auto_apply = false;
};

Result<pipeline::Phase1Result> run_phase1_job(const ProgressSink& sink, const Phase1Args& args) {
    // The configuration is loaded inside the job thread, so the job uses the settings saved when
    // it starts running.
    AppConfig cfg = ZN_TRY(load_app_config());
    deepseek::LlmProvider provider = ZN_TRY(deepseek::resolve_llm_provider(cfg));
    return pipeline::run_phase1(sink, pipeline::phase1_input(cfg, args.video_path, args.voice_id, std::move(provider)));
}

void phase1_job(const ProgressSink& sink, const Phase1Args& args) {
    auto r = run_phase1_job(sink, args);
    if (!r) {
        // fail(r.error()) turns the error into a Status, so a cancel ends as finished with null
        // and any other error as an error event.
        finish_job_without_output(sink, fail(r.error()));
        return;
    }
    auto& [lines, issues] = *r;
    if (args.auto_apply) {
        auto applied = pipeline::apply_qc_issues(lines, issues);
        // Every issue that carries a suggestion is dropped after applying, so the result lists
        // only issues with no suggestion.
        std::erase_if(issues, [](const QcIssue& i) { return i.suggestion.has_value(); });
        // The 99% progress line is sent only when qc_applied_line gives one for what was applied.
        if (auto line = pipeline::qc_applied_line(applied)) emit_progress(sink, "deepseek", *line, 99.0f);
    }
    // The result event carries the lines and must come before finished, whose path is null after
    // phase one.
    emit_phase_result(sink, lines, issues);
    emit_job_finished(sink, std::nullopt);
}

}  // namespace

Result<nlohmann::ordered_json> cmd_start_phase1(const Call& call) {
    Phase1Args args;
    args.video_path = ZN_TRY(arg_text(call, "videoPath"));
    args.voice_id = ZN_TRY(arg_text(call, "voiceId"));
    args.auto_apply = ZN_TRY(arg_flag(call, "autoApply"));
    // Requires call.events to be set; the handle_invoke overload that takes an EventSink sets it.
    return start_job(*call.events, [args = std::move(args)](const ProgressSink& sink) { phase1_job(sink, args); });
}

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
    bool noisy = ZN_TRY(pipeline::remembered_noise_floor(video));
    return noisy;
}

Result<nlohmann::ordered_json> cmd_preload_whisper(const Call&) {
    AppConfig cfg = ZN_TRY(load_app_config());
    // Only the model size is copied into the thread, so the thread does not depend on cfg. The
    // command answers null before loading ends, so a load failure never reaches this call's
    // answer.
    std::thread([size = cfg.whisper.model_size] {
        app::preload_model(size, "zentrik_lib::commands::pipeline", "whisper 预载失败（首次处理时会重试加载）");
    }).detach();
    return nullptr;
}

void register_pipeline_commands(CommandTable& t) {
    // The Starting commands answer as soon as their work is launched; detect_noise is Async
    // because its body does its work before answering.
    t.emplace("start_phase1", Command{CommandKind::Starting, cmd_start_phase1});
    t.emplace("cancel_job", Command{CommandKind::Immediate, cmd_cancel_job});
    t.emplace("set_paused", Command{CommandKind::Immediate, cmd_set_paused});
    t.emplace("detect_noise", Command{CommandKind::Async, cmd_detect_noise});
    t.emplace("preload_whisper", Command{CommandKind::Starting, cmd_preload_whisper});
    t.emplace("start_phase2_clone", Command{CommandKind::Starting, cmd_start_phase2_clone});
    t.emplace("start_phase2_original", Command{CommandKind::Starting, cmd_start_phase2_original});
    t.emplace("start_recording", Command{CommandKind::Starting, cmd_start_recording});
}

}  // namespace zn::commands
