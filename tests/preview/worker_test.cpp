// Preview workers without media: a clip builder that throws fails its attempt
// like any other failure, so the segment is released and the others go on.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>

#include "concurrency/worker_pool.hpp"
#include "preview/worker.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::preview;
using namespace std::chrono_literals;

TEST(PreviewWorker, AThrowingClipBuilderIsAFailedAttemptAndTheOtherWorkersGoOn) {
    test::RecordingSink events;
    auto control = std::make_shared<PreviewControl>();
    PreviewWorkState state(3);
    std::atomic<int> attempts{0};
    // The wanted segment (the first) throws; the others have nothing to render.
    ClipBuilder build = [&](std::size_t i, std::size_t) -> Result<std::optional<PreviewClip>> {
        if (i == 0) {
            ++attempts;
            throw std::runtime_error("boom");
        }
        return std::nullopt;
    };
    WorkerInputs inputs{&events, "pv-w", test::scratch_dir(), test::scratch_dir(), control, &state, 3, build, 0ms, 2};
    ASSERT_TRUE(concurrency::run_workers(2, [&](std::size_t) {
        preview_worker(inputs);
        return Status{};
    }));

    EXPECT_EQ(attempts, 2);
    auto errors = events.named("preview://error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].payload["msg"], "内部错误: boom");
    std::set<std::size_t> announced;
    for (const auto& e : events.named("preview://seg")) {
        announced.insert(e.payload["index"].get<std::size_t>());
        EXPECT_EQ(e.payload["path"], "");
    }
    EXPECT_EQ(announced, (std::set<std::size_t>{0, 1, 2}));
}
