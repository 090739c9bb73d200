#include "pipeline/phase1/batch_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace zn::pipeline;
using namespace std::chrono_literals;

// Batch 0 is held back while the others finish: the window must stay full
// (finished batches wait behind batch 0), results come back in batch order
// and the done counts rise one by one.
TEST(BatchWindow, FinishedBatchesWaitingBehindASlowOneStillCount) {
    const std::size_t n = 7;
    std::mutex mu;
    std::condition_variable cv;
    bool release0 = false;
    std::size_t started = 0, finished = 0;
    std::vector<std::size_t> done_seen;
    std::vector<std::vector<zn::SubLine>> results;

    std::thread runner([&] {
        results = run_batch_window(
            n, 4,
            [&](std::size_t i) {
                std::unique_lock lock(mu);
                ++started;
                cv.notify_all();
                if (i == 0) cv.wait(lock, [&] { return release0; });
                ++finished;
                cv.notify_all();
                return std::vector<zn::SubLine>{{std::to_string(i), double(i), double(i) + 1}};
            },
            [&](std::size_t, std::size_t done) { done_seen.push_back(done); });
    });

    {
        std::unique_lock lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return finished == 3; }));
    }
    std::this_thread::sleep_for(100ms);  // give a wrongly started fifth batch time to show
    {
        std::lock_guard lock(mu);
        EXPECT_EQ(started, 4u);
        release0 = true;
        cv.notify_all();
    }
    runner.join();

    ASSERT_EQ(results.size(), n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(results[i].at(0).text, std::to_string(i));
    EXPECT_EQ(done_seen, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(BatchWindow, NoJobsNoResults) {
    auto r = run_batch_window(0, 4, [](std::size_t) { return std::vector<zn::SubLine>{}; },
                              [](std::size_t, std::size_t) {});
    EXPECT_TRUE(r.empty());
}

// A job that throws starts no further job; the exception reaches the caller
// once the started jobs have ended, and the process lives on.
TEST(BatchWindow, AnExceptionEscapingAJobReachesTheCaller) {
    for (bool in_report : {false, true}) {
        std::mutex mu;
        std::vector<std::size_t> ran;
        auto job = [&](std::size_t i) {
            {
                std::lock_guard lock(mu);
                ran.push_back(i);
            }
            if (i == 1 && !in_report) throw std::runtime_error("batch 1 broke");
            return std::vector<zn::SubLine>{};
        };
        auto report = [&](std::size_t i, std::size_t) {
            if (i == 1 && in_report) throw std::runtime_error("batch 1 broke");
        };
        try {
            run_batch_window(6, 2, job, report);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "batch 1 broke");
        }
        std::sort(ran.begin(), ran.end());
        EXPECT_LE(ran.size(), 3u) << in_report;  // batch 2 may have started before batch 1 ended
        EXPECT_EQ(ran.at(1), 1u);
    }
}
