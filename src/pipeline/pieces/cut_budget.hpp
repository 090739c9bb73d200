#pragma once
// How many cutting runs at once and how many pieces per run a render can
// afford in memory. Every output of a run holds its own picture encoder until
// the run ends, so a run's memory grows with its pieces and the frame size;
// the render's peak (the program and every run) is kept within twice what one
// straight re-encode of the source takes (at least 512 MiB), and within the
// memory the machine has free. Estimates only, planned without touching anything.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zn::pipeline {

struct CutBudget {
    std::size_t runs = 1;            // cutting runs at once
    std::size_t pieces_per_run = 1;  // outputs of one run at most
    int encoder_threads = 1;         // threads of each picture encoder (slices of one picture)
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

// The setting that keeps the most runs busy (each counted up to four pieces,
// beyond which a run gains little), then one whose runs share their seek among
// several pieces, then the most runs (each with its most pieces), within twice
// the straight pass and the free memory; encoder threads share the cores among
// the runs. None when even one run of one piece needs more than the free memory.
std::optional<CutBudget> plan_cut_budget(const CutMachine& machine);

}  // namespace zn::pipeline
