#include "preview/session.hpp"

#include <algorithm>
#include <optional>
#include <thread>

#include "concurrency/worker_pool.hpp"
#include "logging/log.hpp"
#include "pipeline/pieces/ai_segment.hpp"
#include "pipeline/pieces/machine_budget.hpp"
#include "pipeline/context/new_times_file.hpp"
#include "pipeline/plan/render_plan.hpp"
#include "pipeline/context/render_context.hpp"
#include "pipeline/work/run_temp_dir.hpp"
#include "pipeline/work/work_folder.hpp"
#include "preview/events.hpp"
#include "preview/segment_list.hpp"
#include "preview/worker.hpp"
#include "config_store/processed_registry.hpp"
#include "core/stray_exception.hpp"
#include "text/uuid.hpp"

namespace zn::preview {

namespace fs = std::filesystem;

namespace {

struct Registry {
    std::mutex mu;
    SessionMap sessions;
};

Registry& registry() {
    static auto* r = new Registry;  // never destroyed: detached sessions may outlive main
    return *r;
}

void end_preview_session(const std::string& id) {
    auto locked = lock_preview_sessions();
    locked.sessions.erase(id);
}

// Not even one run fits the free memory: one at a time all the same (a preview refuses nothing).
pipeline::PreviewRuns alone_on_every_core() {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return {1, cores, false};
}

// The clip of one segment, by voice mode.
ClipBuilder clip_builder(const SegmentList& segs, const pipeline::RenderContext& ctx) {
    if (segs.from_plan) {
        return [&segs, &ctx](std::size_t i, int) -> Result<std::optional<PreviewClip>> {
            auto clip = ZN_TRY(pipeline::build_ai_segment(ctx, segs.plan[i], i));
            if (!clip) return std::nullopt;
            return PreviewClip{clip->path, clip->dur};
        };
    }
    return [&segs, &ctx](std::size_t i, int threads) {
        return build_original_segment(i, segs.rows[i], ctx, threads);
    };
}

// Steps from preparing to the end of rendering; a failure before the plan event
// is the session's error.
Status render_session(EventSink& events, const std::string& id, const PreviewArgs& args,
                      const std::shared_ptr<PreviewControl>& control, const SessionOptions& options,
                      const fs::path& temp) {
    const fs::path work = pipeline::work_dir_for(args.video_path);
    const EditSource source = ZN_TRY(read_edit_source(args));
    auto context = [&] { return edit_context(args, source, args.voice_id, temp, false, args.denoise_output); };
    std::optional<pipeline::RenderContext> made;
    SegmentList segs;
    switch (args.voice_mode) {
        case VoiceMode::Clone:
            made = context();
            segs = clone_segments(edit_plan(args, *made));
            break;
        case VoiceMode::Original: segs = original_segments(args.timeline); break;
        case VoiceMode::Recording:
            return fail(AppError::Invalid("复录模式暂不支持预览（待复录增量迁移一并补）"));
    }
    const std::size_t n = segs.size();
    if (n == 0) return fail(AppError::Invalid("没有可预览的片段"));

    const auto durations = preview_seg_durations(segs);
    const auto spans = preview_seg_spans(segs);
    const std::size_t start = preview_start_index(durations, spans, args.start_time, args.start_orig);
    control->seek.store(start, std::memory_order_relaxed);
    emit_preview_plan(events, id, preview_plan_segs(durations, preview_seg_texts(segs), spans), start);
    // The plan of the speaker's own voice needs no context: the source's digest
    // (a read of the whole file the first time) only names its pieces, so the
    // window has the plan meanwhile.
    const pipeline::RenderContext& ctx = made ? *made : made.emplace(context());

    const fs::path preview_dir = work / pipeline::PREVIEW_DIR;
    std::error_code ec;
    fs::create_directories(preview_dir, ec);  // when it fails, each segment fails and says why

    PreviewWorkState state(n);
    // Each worker runs its own cutting run: no more at once than the memory
    // affords, with room kept for the run of a segment the user seeks to.
    const std::size_t wanted = options.workers ? options.workers : pipeline::render_concurrency();
    const pipeline::PreviewRuns runs = pipeline::preview_runs(ctx.width, ctx.height, wanted).value_or(alone_on_every_core());
    WorkerInputs inputs{&events, id, preview_dir, temp, control, &state, n, clip_builder(segs, ctx),
                        options.retry_pause, runs};
    (void)concurrency::run_workers(runs.regular + (runs.sought ? 1 : 0), [&](std::size_t) {
        preview_worker(inputs);
        return Status{};
    });
    if (control->cancelled.load(std::memory_order_relaxed)) return {};

    std::vector<double> rendered;
    {
        std::lock_guard lock(state.durations_mu);
        rendered = state.durations;
    }
    pipeline::write_new_times(args.video_path, args.voice_mode == VoiceMode::Clone ? "clone" : "original",
                              preview_kept_spans(rendered, spans));
    record_processed(args.video_path, fs::path(), ctx.video_md5, "");
    emit_preview_done(events, id);
    return {};
}

}  // namespace

void seek_preview(PreviewControl& control, std::size_t index) {
    {
        std::lock_guard lock(control.mu);
        control.seek.store(index, std::memory_order_relaxed);
    }
    control.changed.notify_all();
}

void cancel_preview(PreviewControl& control) {
    {
        std::lock_guard lock(control.mu);
        control.cancelled.store(true, std::memory_order_relaxed);
    }
    control.changed.notify_all();
}

LockedSessions lock_preview_sessions() {
    Registry& r = registry();
    return {std::unique_lock(r.mu), r.sessions};
}

std::shared_ptr<PreviewControl> get_preview_session(std::string_view id) {
    auto locked = lock_preview_sessions();
    auto it = locked.sessions.find(id);
    return it == locked.sessions.end() ? nullptr : it->second;
}

std::string new_preview_session_id() { return "pv-" + text::uuid_v4(); }

std::string start_preview(EventSink& events, PreviewArgs args, SessionOptions options) {
    std::string id = new_preview_session_id();
    auto control = std::make_shared<PreviewControl>();
    {
        auto locked = lock_preview_sessions();
        locked.sessions[id] = control;
    }
    std::thread([&events, id, args = std::move(args), control, options] {
        run_preview_session(events, id, args, control, options);
    }).detach();
    return id;
}

void run_preview_session(EventSink& events, const std::string& session_id, const PreviewArgs& args,
                         std::shared_ptr<PreviewControl> control, const SessionOptions& options) {
    Status outcome;
    const fs::path work = pipeline::work_dir_for(args.video_path);
    auto stray = catch_stray([&] {
        // Its own folder under ".temp_preview": a session still finishing never loses its files to a newer one.
        auto temp = pipeline::RunTempDir::claim(work, pipeline::TEMP_PREVIEW);
        if (!temp) {
            outcome = fail(temp.error());
            return;
        }
        outcome = render_session(events, session_id, args, control, options, temp->path());
    });
    if (stray) outcome = fail(AppError::Message(stray_text(stray)));
    if (!outcome) (void)catch_stray([&] { emit_preview_error(events, session_id, app_error_text(outcome.error())); });
    logging::info("zentrik_lib::preview", "预览会话结束", {{"session", session_id}});
    // Last: once the session has left the registry, its thread touches nothing shared.
    (void)catch_stray([&] { end_preview_session(session_id); });
}

}  // namespace zn::preview
