/*
 * Decides whether the current edit can be timed without asking, then builds every clip and places
 * the clips end to end. sentences_to_synthesize counts speech-cache misses to choose between
 * answering "confirm" and building. refresh_new_times then builds the clips, collects their
 * lengths and turns them into the times written to the clone new-times file. Progress events use
 * new_times_progress_payload, and the answer is shaped by new_times_result_json.
 */
#include "preview/new_times_refresh.hpp"

#include <filesystem>

#include "json/json_write.hpp"
#include "pipeline/pieces/ai_pieces.hpp"
#include "pipeline/pieces/ai_segments.hpp"
#include "pipeline/pieces/ai_speech.hpp"
#include "pipeline/pieces/machine_budget.hpp"
#include "pipeline/plan/new_times.hpp"
#include "pipeline/plan/render_plan.hpp"
#include "pipeline/context/render_context.hpp"
#include "pipeline/context/new_times_file.hpp"
#include "pipeline/work/run_temp_dir.hpp"
#include "pipeline/work/work_folder.hpp"
#include "preview/segment_list.hpp"

namespace zn::preview {

namespace fs = std::filesystem;

namespace {

// Sentences of the plan whose speech file is not in the cache yet.
std::uint32_t sentences_to_synthesize(const pipeline::RenderContext& ctx, const std::vector<pipeline::PlanSegment>& plan) {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const pipeline::AiPiece p = pipeline::plan_ai_piece(ctx, plan[i], i);
        std::error_code ec;
        // An existence check that errors returns false, so that sentence counts as needing speech.
        if (p.spoken && !fs::exists(pipeline::speech_file(ctx, p), ec)) ++n;
    }
    return n;
}

}  // namespace

nlohmann::ordered_json new_times_result_json(const NewTimesResult& r) {
    nlohmann::ordered_json j;
    j["status"] = r.confirm ? "confirm" : "done";
    j["need_synth"] = r.need_synth;
    j["total"] = r.total;
    // The times as the new-times file writes them.
    j["times"] = r.confirm ? nlohmann::ordered_json(nullptr) : pipeline::new_times_json(r.times);
    return j;
}

std::string new_times_progress_payload(std::uint64_t done, std::uint64_t total) {
    nlohmann::ordered_json j;
    j["done"] = done;
    j["total"] = total;
    return json::dump(j);
}

Result<NewTimesResult> refresh_new_times(const RefreshArgs& args, EventSink& events) {
    // Its own folder under ".temp_newtimes": refreshes at once on one video never remove each other's files.
    const auto run_dir = ZN_TRY(pipeline::RunTempDir::claim(pipeline::work_dir_for(args.video_path), pipeline::TEMP_NEWTIMES));
    const fs::path& temp = run_dir.path();
    auto ctx = ZN_TRY(edit_render_context(args, args.voice_id, temp, args.burn_subs, args.denoise_output));
    const auto plan = edit_plan(args, ctx);
    NewTimesResult result;
    result.total = static_cast<std::uint32_t>(plan.size());
    // An empty plan answers "done" with no times and writes no file.
    if (plan.empty()) return result;
    result.need_synth = sentences_to_synthesize(ctx, plan);
    // With max_auto_synth 2, three missing sentences ask first; with 0, it asks whenever any
    // sentence is missing.
    if (result.need_synth > args.max_auto_synth) {
        result.confirm = true;
        return result;
    }

    // Every entry is built, whatever the others do; pause and cancel of the jobs do not touch it.
    std::uint64_t done = 0;
    const auto budget = ZN_TRY(pipeline::render_cut_budget(ctx.width, ctx.height));
    const auto built = pipeline::build_ai_segments(
        ctx, plan, pipeline::render_concurrency(), budget,
        [&](std::size_t, const pipeline::SegmentClip&) {
            events.emit(EVENT_NEW_TIMES_PROGRESS, new_times_progress_payload(++done, plan.size()));
        },
        [] { return Status{}; });
    std::vector<double> durations;
    for (const auto& clip : built) {
        // The first failed entry fails the whole refresh, and nothing is written.
        if (!clip) return fail(clip.error());
        // An entry that built no clip counts as 0 s, which preview_kept_spans drops along with its
        // span.
        durations.push_back(*clip ? (*clip)->dur : 0.0);
    }
    double cursor = 0.0;
    // Spans come from the plan's own start and end, paired by index with the built lengths.
    result.times = pipeline::compute_new_times(preview_kept_spans(durations, preview_seg_spans(clone_segments(plan))), cursor);
    pipeline::write_new_times_file(args.video_path, "clone", result.times);
    return result;
}

}  // namespace zn::preview
