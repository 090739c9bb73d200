// How many cutting runs and pieces per run a render affords, and how many runs
// a preview cuts beside the sought one, by frame size and free memory.
#include <gtest/gtest.h>

#include "pipeline/pieces/cut_budget.hpp"
#include "pipeline/pieces/machine_budget.hpp"

using namespace zn;
using namespace zn::pipeline;

namespace {

constexpr std::uint64_t kMiB = 1024ull * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

}  // namespace

TEST(CutBudget, RunsAndThreadsByFrameSizeWithinTwiceTheStraightPass) {
    struct Case {
        std::uint64_t width, height;
        unsigned cores;
        std::size_t workers;
        std::uint64_t available;
        CutBudget want;
    } const cases[] = {
        // Two runs, the cores shared between their encoders; a run's pieces cost
        // little, so each takes as many as batching allows. Small frames: fewer
        // encoder threads, then fewer pieces.
        {640, 360, 8, 4, 16 * kGiB, {2, 16, 2}},
        {320, 240, 4, 2, 16 * kGiB, {2, 7, 2}},
        {1280, 720, 8, 4, 16 * kGiB, {2, 16, 4}},
        {1920, 1080, 8, 4, 16 * kGiB, {2, 16, 4}},
        {3840, 2160, 8, 4, 16 * kGiB, {2, 16, 4}},
        // Little free memory at 4K: one run, its encoder with fewer threads.
        {3840, 2160, 8, 4, 2 * kGiB, {1, 16, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::uint64_t pixels = c.width * c.height;
        auto got = plan_cut_budget({pixels, c.cores, c.workers, c.available});
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.want);
        // Whatever is chosen stays within twice the straight pass, or is the least setting.
        const std::uint64_t bound = 2 * straight_pass_bytes(pixels);
        if (got->runs * got->pieces_per_run > 1) {
            EXPECT_LE(render_peak_bytes(pixels, *got), bound);
        }
        EXPECT_LE(render_peak_bytes(pixels, *got), c.available);
    }
}

TEST(CutBudget, AMachineWithoutTheMemoryForOnePieceIsToldBeforeAnythingIsCut) {
    EXPECT_FALSE(plan_cut_budget({3840 * 2160, 8, 4, 512ull * 1024 * 1024}));
    auto refused = cut_budget_for(3840, 2160, 512ull * 1024 * 1024);
    ASSERT_FALSE(refused);
    const std::string text = app_error_text(refused.error());
    EXPECT_NE(text.find("内存不足"), std::string::npos) << text;
    EXPECT_NE(text.find("3840×2160"), std::string::npos) << text;
    EXPECT_NE(text.find("0.5 GB"), std::string::npos) << text;
    // Unknown free memory refuses nothing.
    EXPECT_TRUE(cut_budget_for(3840, 2160, std::nullopt));
}

TEST(CutBudget, APreviewCutsAsARenderWouldAndKeepsRoomForTheSoughtRun) {
    auto machine = [](std::uint64_t width, std::uint64_t height, unsigned cores, std::size_t workers,
                      std::uint64_t available) { return CutMachine{width * height, cores, workers, available}; };
    const std::pair<CutMachine, PreviewRuns> cases[] = {
        // The render's runs and threads, and the sought run beside them.
        {machine(1280, 720, 8, 4, 16 * kGiB), {2, 4, true}},
        {machine(1920, 1080, 8, 4, 16 * kGiB), {2, 4, true}},
        {machine(320, 240, 4, 2, 16 * kGiB), {2, 2, true}},
        {machine(3840, 2160, 2, 2, 16 * kGiB), {2, 1, true}},
        // Free memory for the regular runs only: the sought segment waits for a place.
        {machine(1280, 720, 8, 4, 768 * kMiB), {2, 4, false}},
        {machine(3840, 2160, 8, 4, 2 * kGiB), {1, 5, false}},
    };
    for (const auto& [m, want] : cases) {
        SCOPED_TRACE(std::to_string(m.pixels) + " pixels, " + std::to_string(m.available / kMiB) + " MiB free");
        auto got = plan_preview_runs(m);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, want);
        // Never fewer runs than a render's (the window would outrun them), never beyond the free memory.
        const auto render = plan_cut_budget(m);
        ASSERT_TRUE(render);
        EXPECT_EQ(got->regular, render->runs);
        EXPECT_LE(preview_peak_bytes(m.pixels, *got), m.available);
    }
    EXPECT_FALSE(plan_preview_runs(machine(3840, 2160, 8, 4, 512 * kMiB)));
}
