/*
 * Runs `count` jobs, one thread each, starting them in index order while fewer than `window` are
 * started but not yet collected, and collects their results strictly in index order. Each worker
 * hands its result to `settle`, which stores it in the job's slot under one mutex, reports it and
 * keeps the first exception. The caller's loop waits on the condition variable for the next slot,
 * joins that worker and tops up the window. Once an exception is kept, no job starts, the started
 * ones are drained, and it is rethrown.
 */
#include "pipeline/phase1/batch_window.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/stray_exception.hpp"

namespace zn::pipeline {

std::vector<std::vector<SubLine>> run_batch_window(std::size_t count, std::size_t window, const BatchJob& job,
                                                   const BatchDone& on_done) {
    // A window of zero is raised to one, so the loop always starts the job it is about to wait
    // for.
    window = std::max<std::size_t>(window, 1);
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::optional<std::vector<SubLine>>> slots(count);
    std::vector<std::thread> workers(count);
    std::size_t done = 0;
    std::exception_ptr stray;  // the first exception that escaped a job or its report

    // Runs under the lock, so `on_done` calls never overlap and `done` only rises. A result is
    // stored even on failure, so the waiter on that slot wakes. `on_done` is skipped for a failed
    // job, and an exception from it counts as that job's failure.
    auto settle = [&](std::size_t i, std::vector<SubLine> lines, std::exception_ptr failed) {
        std::lock_guard lock(mu);
        slots[i] = std::move(lines);
        if (!failed) failed = catch_stray([&] { on_done(i, ++done); });
        if (failed && !stray) stray = failed;
        cv.notify_all();
    };
    auto start = [&](std::size_t i) {
        auto no_thread = catch_stray([&] {
            // `i` is captured by value because `start`'s parameter is gone before the thread runs.
            workers[i] = std::thread([&, i] {
                std::vector<SubLine> lines;
                auto failed = catch_stray([&] { lines = job(i); });
                settle(i, std::move(lines), failed);
            });
        });
        // When the thread could not be created, the slot is settled here with that failure;
        // otherwise the collecting loop would wait on it forever.
        if (no_thread) settle(i, {}, no_thread);
    };

    std::vector<std::vector<SubLine>> out;
    out.reserve(count);
    std::size_t started = 0;
    bool failing = false;
    // `taken` is the next slot to collect, and `started - taken` is the number pending: with
    // window 4, jobs taken..taken+3 may run.
    for (std::size_t taken = 0; taken < count; ++taken) {
        while (!failing && started < count && started - taken < window) start(started++);
        {
            std::unique_lock lock(mu);
            cv.wait(lock, [&] { return slots[taken].has_value(); });
            out.push_back(std::move(*slots[taken]));
            failing = stray != nullptr;
        }
        if (workers[taken].joinable()) workers[taken].join();
        // After a failure, already started jobs are still collected and joined. For example, with
        // started 6 and a failure seen at taken 2, the loop breaks at taken 5.
        if (failing && taken + 1 == started) break;
    }
    if (stray) std::rethrow_exception(stray);  // every started worker has been joined
    return out;
}

}  // namespace zn::pipeline
