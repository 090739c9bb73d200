#pragma once
// Which pieces one ffmpeg run cuts together. A run seeks once and decodes its
// span of the source once, so it takes consecutive pieces that follow each
// other in the source without overlapping and without long skipped stretches;
// the batch size leaves every worker a few runs.
#include <cstddef>
#include <vector>

namespace zn::pipeline {

struct SourceSpan {
    double start = 0.0;
    double end = 0.0;
};

// At most this many pieces in one run (each adds its filter chains and sound encoder).
inline constexpr std::size_t kMaxBatchPieces = 16;
// A run decodes at most this much of the source between two of its pieces.
inline constexpr double kMaxBatchSkipSeconds = 10.0;

// Pieces per run for `pieces` pieces shared by `workers` workers: about two runs
// per worker, between 1 and `most` (at most kMaxBatchPieces).
std::size_t batch_size_for(std::size_t pieces, std::size_t workers, std::size_t most = kMaxBatchPieces);

// The spans' indexes in batches of at most `most`, in order; every index appears once.
std::vector<std::vector<std::size_t>> group_batches(const std::vector<SourceSpan>& spans, std::size_t workers,
                                                    std::size_t most = kMaxBatchPieces);

}  // namespace zn::pipeline
