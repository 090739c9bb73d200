/*
 * Builds every piece of a plan, with synthesis and welding overlapping. Pieces whose clip is
 * already found are reported at once, and too-short ones answer nothing. For the rest, a separate
 * thread runs bounded synthesis workers that publish each distinct sentence's speech once on a
 * SpeechBoard. Meanwhile bounded weld runs, each over a group of pending pieces, wait on the board
 * for their members' speech, then plan and weld them in one ffmpeg run. Each piece has one result
 * slot, and a slot still empty at the end answers an internal error.
 */
#include "pipeline/pieces/ai_segments.hpp"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "concurrency/worker_pool.hpp"
#include "job_control/job_control.hpp"
#include "pipeline/pieces/ai_weld.hpp"
#include "pipeline/pieces/piece_batches.hpp"
#include "pipeline/pieces/piece_builder.hpp"

namespace zn::pipeline {

namespace {

// The speech of each sentence, published by the synthesis workers and awaited by the weld runs.
class SpeechBoard {
public:
    // Called only before the synthesis thread starts, so it takes no lock. An empty entry marks a
    // sentence that await must wait for.
    void expect(const std::string& key) { results_.emplace(key, std::nullopt); }

    void publish(const std::string& key, Result<PieceSpeech> speech) {
        std::lock_guard lock(mu_);
        results_[key] = std::move(speech);
        cv_.notify_all();
    }

    // Every sentence not published yet gets `error` (the synthesis workers stopped early).
    void publish_missing(const AppError& error) {
        std::lock_guard lock(mu_);
        for (auto& [key, result] : results_)
            if (!result) result = fail(error);
        cv_.notify_all();
    }

    Result<PieceSpeech> await(const std::string& key) {
        std::unique_lock lock(mu_);
        // Every awaited key belongs to a spoken pending piece and was expected beforehand, so at()
        // finds it. The wait ends only when publish or publish_missing fills the entry.
        cv_.wait(lock, [&] { return results_.at(key).has_value(); });
        return *results_.at(key);
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::map<std::string, std::optional<Result<PieceSpeech>>> results_;
};

}  // namespace

std::vector<SegmentResult> build_ai_segments(const RenderContext& ctx, const std::vector<PlanSegment>& plan,
                                             std::size_t workers, const CutBudget& budget, const ClipReady& on_clip,
                                             const BatchGate& gate) {
    const BatchGate pass = gate ? gate : BatchGate([] { return checkpoint(); });
    const std::size_t n = plan.size();
    // A gate that fails before anything starts answers every piece with its error.
    if (Status go = pass(); !go) return std::vector<SegmentResult>(n, fail(go.error()));

    std::vector<std::optional<SegmentResult>> results(n);
    std::mutex report;
    // Each index is written by a single owner: the planning loop or the one run holding that
    // piece. The lock serializes only on_clip, so callbacks never overlap.
    auto ready = [&](std::size_t i, const SegmentClip& clip) {
        results[i] = std::optional<SegmentClip>(clip);
        std::lock_guard lock(report);
        if (on_clip) on_clip(i, clip);
    };

    std::vector<PieceStart> starts;
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < n; ++i) {
        starts.push_back(start_piece(ctx, plan[i], i));
        if (starts[i].cached) ready(i, *starts[i].cached);
        else if (too_short(starts[i])) results[i] = SegmentResult(std::nullopt);
        else pending.push_back(i);
    }
    auto collect = [&] {
        std::vector<SegmentResult> out;
        // A slot that nothing filled answers an internal error rather than being dropped, so the
        // output keeps one result per plan entry.
        for (auto& r : results) out.push_back(r ? std::move(*r) : fail(AppError::Message("内部错误: 片段未生成")));
        return out;
    };
    if (pending.empty()) return collect();
    // The source layout is read only when some piece needs welding. If it cannot be read, its
    // error answers every pending piece.
    auto layout = source_layout(ctx);
    if (!layout) {
        for (std::size_t i : pending) results[i] = fail(layout.error());
        return collect();
    }

    // Each sentence is synthesized by the first piece that speaks it.
    SpeechBoard board;
    std::map<std::string, std::size_t> first_speaker;
    std::vector<std::size_t> speakers;
    for (std::size_t i : pending) {
        const AiPiece& p = starts[i].piece;
        // emplace succeeds only for the first pending piece with a given key. A sentence shared by
        // several pieces is therefore synthesized once, in plan order.
        if (p.spoken && first_speaker.emplace(p.speech_key, i).second) {
            board.expect(p.speech_key);
            speakers.push_back(i);
        }
    }
    std::thread synthesis([&] {
        // Each task answers success and leaves its own outcome on the board, so a failed sentence
        // reaches its pieces through await rather than through this Status.
        Status all = concurrency::run_bounded(speakers.size(), workers, [&](std::size_t k) -> Status {
            const AiPiece& p = starts[speakers[k]].piece;
            Status go = pass();
            // The gate is checked before each synthesis; a failed gate publishes its error for
            // that sentence instead of synthesizing.
            board.publish(p.speech_key, go ? prepare_speech(ctx, p) : Result<PieceSpeech>(fail(go.error())));
            return {};
        });
        // Once the workers are done, any sentence still unpublished gets an error: the runner's
        // own error if it failed, else an internal one. Without this a weld run could wait on that
        // sentence forever.
        board.publish_missing(all ? AppError::Message("内部错误: 配音未生成") : all.error());
    });

    std::vector<SourceSpan> spans;
    for (std::size_t i : pending) spans.push_back({plan[i].start, plan[i].end});
    // The groups hold positions in pending (the order of spans), not plan indices; they are mapped
    // back when each run starts.
    const auto groups = group_batches(spans, budget.runs, budget.pieces_per_run);
    std::mutex sound_lane;
    Status welds = concurrency::run_bounded(groups.size(), budget.runs, [&](std::size_t g) -> Status {
        std::vector<std::size_t> members;
        for (std::size_t j : groups[g]) members.push_back(pending[j]);
        // A failed gate answers every member of this group and skips its run.
        if (Status go = pass(); !go) {
            for (std::size_t i : members) results[i] = fail(go.error());
            return {};
        }
        ffmpeg::WeldBatch batch = empty_weld_batch(ctx, *layout);
        batch.encoder_threads = budget.encoder_threads;
        std::vector<std::size_t> ids;
        std::map<std::size_t, bool> reused;
        for (std::size_t i : members) {
            std::optional<PieceSpeech> speech;
            if (starts[i].piece.spoken) {
                // Blocks until the sentence's first speaker has published, possibly from another
                // weld run.
                auto made = board.await(starts[i].piece.speech_key);
                if (!made) {
                    results[i] = fail(made.error());
                    continue;
                }
                speech = *made;
                // A piece reports reused speech when the file was already there or another piece
                // synthesized it. For example, if pieces 3 and 7 speak one sentence, 3 synthesizes
                // it and 7 reports reused.
                reused[i] = made->reused || first_speaker.at(starts[i].piece.speech_key) != i;
            }
            auto cut = plan_weld(ctx, starts[i], speech, *layout);
            if (!cut) {
                results[i] = fail(cut.error());
                continue;
            }
            // The plan succeeded but the sound lasts 0.01 s or less, so the piece answers no clip.
            if (!*cut) {
                results[i] = std::optional<SegmentClip>();
                continue;
            }
            batch.pieces.push_back(**cut);
            ids.push_back(i);
        }
        // Every member already has its result, so there is nothing to weld.
        if (ids.empty()) return {};
        PieceRun run = weld_run(batch, ids);
        run.sound_lane = &sound_lane;
        auto outcome = build_piece_run(run, ctx.temp_dir, [&](std::size_t i) {
            // The callback receives a plan index. Its position k in ids matches its cut in
            // batch.pieces, because both were filled in the same order.
            const auto k = static_cast<std::size_t>(std::find(ids.begin(), ids.end(), i) - ids.begin());
            ready(i, welded_clip(starts[i], batch.pieces[k], reused[i]));
        }, AfterFailure::Continue, pass);
        // outcome is indexed by position in ids.
        for (std::size_t k = 0; k < ids.size(); ++k)
            if (!outcome[k]) results[ids[k]] = fail(outcome[k].error());
        return {};
    });
    // The thread captures locals by reference, so it must be joined before they go out of scope.
    synthesis.join();
    // If the weld runner itself failed, pieces it never reached get its error.
    if (!welds)
        for (std::size_t i : pending)
            if (!results[i]) results[i] = fail(welds.error());
    return collect();
}

}  // namespace zn::pipeline
