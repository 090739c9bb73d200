#pragma once
// How many cutting runs at once and how many pieces per run a render can
// afford in memory. A run holds one picture encoder whose memory grows with the
// frame size and its threads, and a little more per piece (its filters and
// sound encoder); the render's peak (the program and every run, a page shared
// by several processes counted once) is kept within twice what one
// straight re-encode of the source takes, and within the
// memory the machine has free. Estimates only, planned without touching anything.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zn::pipeline {

struct CutBudget {
    std::size_t runs = 1;            // cutting runs at once
    std::size_t pieces_per_run = 1;  // outputs of one run at most
    int encoder_threads = 1;         // threads of each run's picture encoder
    bool operator==(const CutBudget&) const = default;
};

struct CutMachine {
    std::uint64_t pixels = 0;     // the source's frame size, width × height
    unsigned cores = 1;
    std::size_t workers = 1;      // the render concurrency: runs at most
    std::uint64_t available = 0;  // bytes of memory the machine has free
};

// Estimated peak bytes of one straight ffmpeg re-encode at this frame size.
std::uint64_t straight_pass_bytes(std::uint64_t pixels);

// Estimated peak bytes of the program with `budget.runs` runs of `budget.pieces_per_run` outputs.
std::uint64_t render_peak_bytes(std::uint64_t pixels, const CutBudget& budget);

// The most runs (their encoders sharing the cores, down to half their share
// of threads) that each take as many pieces as batching allows, or else at
// least four, within twice the straight pass and the free memory; else the
// setting with the most pieces in flight. None when even one run of one piece
// with one encoder thread needs more than the free memory.
std::optional<CutBudget> plan_cut_budget(const CutMachine& machine);

// A preview's runs, one piece each: `regular` runs at once, their encoders
// sharing the cores, and, when `sought` is set, room beside them for one more,
// the segment the user seeks to, so that it never waits for the runs under way
// (they are never stopped).
struct PreviewRuns {
    std::size_t regular = 1;
    int threads = 1;  // each run's encoder, the sought one's too
    bool sought = false;
    bool operator==(const PreviewRuns&) const = default;
};

// Estimated peak bytes of the program with a preview's runs all under way.
std::uint64_t preview_peak_bytes(std::uint64_t pixels, const PreviewRuns& runs);

// The regular runs and their threads as plan_cut_budget gives a render's, and
// room for the sought run (as many threads) when all of them fit the free
// memory. None when not even one run fits.
std::optional<PreviewRuns> plan_preview_runs(const CutMachine& machine);

}  // namespace zn::pipeline
