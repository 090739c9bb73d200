/*
 * Tests run_bounded and run_workers. run_bounded calls a task once per index, lets at most a given
 * number run at once, stops starting tasks after a failure and answers the failure with the lowest
 * index. Exceptions thrown by tasks come back as Message errors instead of escaping. The tests use
 * a mutex and a condition variable to force tasks to overlap.
 */
#include <gtest/gtest.h>

#include <algorithm>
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
    // The first three tasks wait until three run at once; no fourth may join them.
    std::mutex mu;
    std::condition_variable cv;
    int running = 0, most = 0;
    std::vector<int> runs(20);
    // The first three tasks wait (up to 10 s each) until three have been running at once, which
    // proves three can overlap. most staying at 3 shows that a fourth never joins them.
    auto r = run_bounded(20, 3, [&](std::size_t i) -> Status {
        std::unique_lock lock(mu);
        most = std::max(most, ++running);
        cv.notify_all();
        if (i < 3) cv.wait_for(lock, std::chrono::seconds(10), [&] { return most >= 3; });
        ++runs[i];
        --running;
        return {};
    });
    ASSERT_TRUE(r);
    EXPECT_EQ(most, 3);
    EXPECT_EQ(runs, std::vector<int>(20, 1));
    // With zero tasks the failing task is never called, so the result is success.
    EXPECT_TRUE(run_bounded(0, 4, [](std::size_t) -> Status { return fail(AppError::Message("never")); }));
}

TEST(WorkerPool, AFailureStopsNewTasksAndTheLowestFailureIsAnswered) {
    // Tasks 1 and 2 fail while both run; 2 finishes first. Nothing after them starts.
    std::mutex mu;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> started_after{0};
    // Task 0 returns at once and frees its slot for task 2, so tasks 1 and 2 then fill both slots
    // and meet at the wait. Task 2 fails first and task 1 about 20 ms later, yet task 1's error is
    // answered. No task above 2 starts, because both slots stay busy until the failures.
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
    // A std::exception gives 内部错误 with its message, and index 1's error is the one answered over
    // index 2's thrown int.
    EXPECT_EQ(r.error(), AppError::Message("内部错误: boom"));
    auto w = run_workers(2, [](std::size_t w) -> Status {
        if (w == 1) throw 7;
        return {};
    });
    ASSERT_FALSE(w);
    // A thrown value that is not a std::exception gives the fixed 未知异常 text, in run_workers as in
    // run_bounded.
    EXPECT_EQ(w.error(), AppError::Message("内部错误: 未知异常"));
}
