#include <gtest/gtest.h>

#include "pipeline/pieces/piece_batches.hpp"

using namespace zn::pipeline;

TEST(PieceBatches, SizeLeavesEveryWorkerAFewRuns) {
    EXPECT_EQ(batch_size_for(80, 4), 10u);
    EXPECT_EQ(batch_size_for(1600, 4), kMaxBatchPieces);
    EXPECT_EQ(batch_size_for(3, 4), 1u);
    EXPECT_EQ(batch_size_for(0, 0), 1u);
    // The memory budget's cap.
    EXPECT_EQ(batch_size_for(1600, 2, 3), 3u);
    EXPECT_EQ(batch_size_for(1600, 2, 0), 1u);
    EXPECT_EQ(group_batches({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}, 1, 2),
              (std::vector<std::vector<std::size_t>>{{0, 1}, {2, 3}, {4}}));
}

TEST(PieceBatches, ConsecutiveSpansGroupUntilFullOverlappingOrFarApart) {
    using Batches = std::vector<std::vector<std::size_t>>;
    struct Case {
        std::vector<SourceSpan> spans;
        std::size_t workers;
        Batches want;
    } const cases[] = {
        // 8 spans, 2 workers: 2 per run.
        {{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}}, 2, {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
        // A span that starts before the previous one ends, or goes back, starts a new run.
        {{{0, 2}, {1.5, 3}, {3, 4}, {0, 1}}, 1, {{0}, {1, 2}, {3}}},
        // More than ten seconds of source between two spans: a new run with its own seek.
        {{{0, 1}, {11.5, 12}, {12, 13}}, 1, {{0}, {1, 2}}},
        {{}, 4, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(group_batches(c.spans, c.workers), c.want);
}
