/*
 * batch_size_for picks a run size from the piece and worker counts; group_batches walks the spans
 * in order and appends each to the last batch while there is room and the step from the previous
 * span's end is neither backward nor too long.
 */
#include "pipeline/pieces/piece_batches.hpp"

#include <algorithm>

namespace zn::pipeline {

std::size_t batch_size_for(std::size_t pieces, std::size_t workers, std::size_t most) {
    std::size_t runs = 2 * std::max<std::size_t>(workers, 1);
    // Example: 50 pieces, 4 workers gives 8 runs and ceil(50/8) = 7, kept within 1 and most
    // (capped at 16); zero workers count as one.
    return std::clamp<std::size_t>((pieces + runs - 1) / runs, 1, std::clamp<std::size_t>(most, 1, kMaxBatchPieces));
}

std::vector<std::vector<std::size_t>> group_batches(const std::vector<SourceSpan>& spans, std::size_t workers,
                                                    std::size_t most) {
    const std::size_t size = batch_size_for(spans.size(), workers, most);
    std::vector<std::vector<std::size_t>> batches;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        bool joins = false;
        if (!batches.empty() && batches.back().size() < size) {
            const SourceSpan& prev = spans[batches.back().back()];
            const double skip = spans[i].start - prev.end;
            // The -1e-6 tolerance lets touching spans join despite rounding; an overlap or a skip
            // over 10 s starts a new batch.
            joins = skip >= -1e-6 && skip <= kMaxBatchSkipSeconds;
        }
        if (joins) batches.back().push_back(i);
        else batches.push_back({i});
    }
    return batches;
}

}  // namespace zn::pipeline
