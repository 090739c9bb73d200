#include "pipeline/pieces/cut_budget.hpp"

#include <algorithm>
#include <tuple>

#include "pipeline/pieces/piece_batches.hpp"

namespace zn::pipeline {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// Measured with ffmpeg 5.1 and x264 "veryfast": an ffmpeg process with its
// libraries, the program itself, and per pixel of the frame size the source's
// decoder, one piece encoder (sliced threads, short look-ahead) and the
// encoder of a straight pass (frame threads on every core).
constexpr std::uint64_t kProcessBytes = 70 * kMiB;
constexpr std::uint64_t kProgramBytes = 60 * kMiB;
constexpr std::uint64_t kDecoderPerPixel = 20;
constexpr std::uint64_t kPieceEncoderBytes = 6 * kMiB;
constexpr std::uint64_t kPieceEncoderPerPixel = 60;
constexpr std::uint64_t kStraightPerPixel = 200;
// At most this share of the free memory goes to one render.
constexpr double kFreeShare = 0.8;
// Below this the ffmpeg processes' own memory (libraries, decoder) decides, not
// the frame size: twice a small straight pass would leave one run of a few
// pieces and cost far more time than the memory is worth.
constexpr std::uint64_t kLeastLimit = 512 * kMiB;
// Pieces per run beyond which fewer seeks gain little against more runs.
constexpr std::size_t kUsefulPieces = 4;

std::uint64_t run_bytes(std::uint64_t pixels, std::size_t pieces) {
    return kProcessBytes + pixels * kDecoderPerPixel + pieces * (kPieceEncoderBytes + pixels * kPieceEncoderPerPixel);
}

}  // namespace

std::uint64_t straight_pass_bytes(std::uint64_t pixels) { return kProgramBytes + pixels * kStraightPerPixel; }

std::uint64_t render_peak_bytes(std::uint64_t pixels, const CutBudget& budget) {
    return kProgramBytes + budget.runs * run_bytes(pixels, budget.pieces_per_run);
}

std::optional<CutBudget> plan_cut_budget(const CutMachine& m) {
    const auto free_limit = static_cast<std::uint64_t>(static_cast<double>(m.available) * kFreeShare);
    if (render_peak_bytes(m.pixels, {1, 1, 1}) > m.available) return std::nullopt;
    const std::uint64_t limit = std::min(free_limit, std::max(kLeastLimit, 2 * straight_pass_bytes(m.pixels)));
    std::optional<CutBudget> best;
    // Busy runs first; then runs that share a seek among pieces; then more runs.
    auto rank = [](const CutBudget& b) {
        return std::tuple(b.runs * std::min(b.pieces_per_run, kUsefulPieces), b.pieces_per_run > 1, b.runs);
    };
    for (std::size_t runs = std::max<std::size_t>(m.workers, 1); runs >= 1; --runs) {
        std::size_t pieces = kMaxBatchPieces;
        while (pieces > 1 && render_peak_bytes(m.pixels, {runs, pieces, 1}) > limit) --pieces;
        if (render_peak_bytes(m.pixels, {runs, pieces, 1}) > limit) continue;
        CutBudget b{runs, pieces, static_cast<int>(std::max<std::size_t>(1, std::max(m.cores, 1u) / runs))};
        if (!best || rank(b) > rank(*best)) best = b;
    }
    // Nothing within twice the straight pass: one piece at a time, as the free memory allows.
    return best ? *best : CutBudget{1, 1, static_cast<int>(std::max(m.cores, 1u))};
}

}  // namespace zn::pipeline
