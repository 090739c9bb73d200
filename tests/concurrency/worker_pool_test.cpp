#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "concurrency/worker_pool.hpp"

using namespace zn;
using namespace zn::concurrency;

TEST(WorkerPool, RunsEveryTaskWithAtMostTheGivenNumberAtOnce) {
    std::atomic<int> running{0}, most{0};
    std::vector<std::atomic<int>> runs(20);
    auto r = run_bounded(20, 3, [&](std::size_t i) -> Status {
        int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++runs[i];
        --running;
        return {};
    });
    ASSERT_TRUE(r);
    EXPECT_LE(most.load(), 3);
    EXPECT_GE(most.load(), 2);
    for (auto& n : runs) EXPECT_EQ(n.load(), 1);
    EXPECT_TRUE(run_bounded(0, 4, [](std::size_t) -> Status { return fail(AppError::Message("never")); }));
}

TEST(WorkerPool, AFailureStopsNewTasksAndTheLowestFailureIsAnswered) {
    // Tasks 1 and 2 fail while both run; 2 finishes first. Nothing after them starts.
    std::mutex mu;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> started_after{0};
    auto r = run_bounded(10, 2, [&](std::size_t i) -> Status {
        if (i == 0) return {};
        if (i > 2) {
            ++started_after;
            return {};
        }
        {
            std::unique_lock lock(mu);
            ++arrived;
            cv.notify_all();
            cv.wait(lock, [&] { return arrived == 2; });
        }
        if (i == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fail(AppError::Ffmpeg("task " + std::to_string(i)));
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::Ffmpeg("task 1"));
    EXPECT_EQ(started_after.load(), 0);
}

TEST(WorkerPool, AThrowingTaskBecomesAnErrorInsteadOfEndingTheProcess) {
    auto r = run_bounded(3, 2, [](std::size_t i) -> Status {
        if (i == 1) throw std::runtime_error("boom");
        if (i == 2) throw 42;
        return {};
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::Message("内部错误: boom"));
    auto w = run_workers(2, [](std::size_t w) -> Status {
        if (w == 1) throw 7;
        return {};
    });
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), AppError::Message("内部错误: 未知异常"));
}
