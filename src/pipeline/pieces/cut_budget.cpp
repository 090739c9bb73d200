#include "pipeline/pieces/cut_budget.hpp"

#include <algorithm>
#include <tuple>

#include "pipeline/pieces/piece_batches.hpp"

namespace zn::pipeline {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// Measured with ffmpeg 5.1 and x264 "veryfast" as the peak proportional memory
// (a page shared by several processes, such as a library's, counted once). A
// run is a picture process and a sound process side by side: their own
// memory, then per pixel of the frame size the source's decoder and the one
// picture encoder (their own pictures, then more for each of their threads);
// each piece adds its filters and its sound encoder. A straight pass
// re-encodes on every core.
constexpr std::uint64_t kProgramBytes = 75 * kMiB;
constexpr std::uint64_t kRunBytes = 45 * kMiB;
constexpr std::uint64_t kRunPerPixel = 120;
constexpr std::uint64_t kThreadPerPixel = 13;
constexpr std::uint64_t kPieceBytes = 1 * kMiB;
constexpr std::uint64_t kStraightBytes = 85 * kMiB;
constexpr std::uint64_t kStraightPerPixel = 216;
// At most this share of the free memory goes to one render.
constexpr double kFreeShare = 0.8;
// Pieces per run beyond which a run's start-up and seek weigh little.
constexpr std::size_t kUsefulPieces = 4;

std::uint64_t run_bytes(std::uint64_t pixels, std::size_t pieces, int threads) {
    const auto per_pixel = kRunPerPixel + static_cast<std::uint64_t>(threads) * kThreadPerPixel;
    return kRunBytes + pixels * per_pixel + pieces * kPieceBytes;
}

int threads_for(unsigned cores, std::size_t runs) {
    return static_cast<int>(std::max<std::size_t>(1, (std::max(cores, 1u) + runs - 1) / runs));
}

// The share of the free memory one render (or preview) may take.
std::uint64_t free_limit(const CutMachine& m) {
    return static_cast<std::uint64_t>(static_cast<double>(m.available) * kFreeShare);
}

// What one render may take: twice the straight pass, within the free memory.
std::uint64_t render_limit(const CutMachine& m) { return std::min(free_limit(m), 2 * straight_pass_bytes(m.pixels)); }

}  // namespace

std::uint64_t straight_pass_bytes(std::uint64_t pixels) { return kStraightBytes + pixels * kStraightPerPixel; }

std::uint64_t render_peak_bytes(std::uint64_t pixels, const CutBudget& budget) {
    return kProgramBytes + budget.runs * run_bytes(pixels, budget.pieces_per_run, budget.encoder_threads);
}

std::optional<CutBudget> plan_cut_budget(const CutMachine& m) {
    if (render_peak_bytes(m.pixels, {1, 1, 1}) > m.available) return std::nullopt;
    const std::uint64_t limit = render_limit(m);
    // The most runs whose encoders share the cores and that still take several
    // pieces each. A small frame needs fewer threads to keep up: down to half the
    // cores' share before fewer pieces.
    std::optional<CutBudget> best;
    for (std::size_t runs = std::max<std::size_t>(m.workers, 1); runs >= 1; --runs) {
        const int share = threads_for(m.cores, runs);
        for (int threads = share; threads >= (share + 1) / 2; --threads) {
            const CutBudget b{runs, kMaxBatchPieces, threads};
            if (render_peak_bytes(m.pixels, b) <= limit) return b;
        }
        CutBudget b{runs, kMaxBatchPieces, share};
        while (b.pieces_per_run > 1 && render_peak_bytes(m.pixels, b) > limit) --b.pieces_per_run;
        if (render_peak_bytes(m.pixels, b) > limit) continue;
        if (b.pieces_per_run >= kUsefulPieces) return b;
        if (!best || b.runs * b.pieces_per_run > best->runs * best->pieces_per_run) best = b;
    }
    // Nothing within twice the straight pass: one run, its encoder's threads as few as the free memory needs.
    if (best) return best;
    CutBudget one{1, 1, threads_for(m.cores, 1)};
    while (one.encoder_threads > 1 && render_peak_bytes(m.pixels, one) > free_limit(m)) --one.encoder_threads;
    return one;
}

std::uint64_t preview_peak_bytes(std::uint64_t pixels, const PreviewRuns& runs) {
    const std::size_t all = runs.regular + (runs.sought ? 1 : 0);
    return kProgramBytes + all * run_bytes(pixels, 1, runs.threads);
}

std::optional<PreviewRuns> plan_preview_runs(const CutMachine& m) {
    // The regular runs cut as a render's would, one piece each: fewer would cut
    // slower than the window plays.
    const auto render = plan_cut_budget(m);
    if (!render) return std::nullopt;
    PreviewRuns runs{render->runs, render->encoder_threads, false};
    // The sought run lasts a second or so: it may take the preview beyond the
    // render's bound, never beyond the free memory. A short piece is cut no
    // faster on more threads than a regular run's share.
    runs.sought = preview_peak_bytes(m.pixels, {runs.regular, runs.threads, true}) <= free_limit(m);
    return runs;
}

}  // namespace zn::pipeline
