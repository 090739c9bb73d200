/*
 * Runs `count` jobs on their own threads, with at most `window` of them started and not yet
 * collected, and returns their lines in index order. The caller waits for each slot in turn and
 * joins its thread before more jobs start.
 */
#include "pipeline/batch_window.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace zn::pipeline {

std::vector<std::vector<SubLine>> run_batch_window(std::size_t count, std::size_t window, const BatchJob& job,
                                                   const BatchDone& on_done) {
    // A window of 0 would start nothing and then wait forever, so it becomes 1.
    window = std::max<std::size_t>(window, 1);
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::optional<std::vector<SubLine>>> slots(count);
    std::vector<std::thread> workers(count);
    std::size_t done = 0;

    auto start = [&](std::size_t i) {
        workers[i] = std::thread([&, i] {
            std::vector<SubLine> lines = job(i);
            std::lock_guard lock(mu);
            slots[i] = std::move(lines);
            // Called under the lock, so calls never overlap. The count rises in completion order,
            // not index order.
            on_done(i, ++done);
            cv.notify_all();
        });
    };

    std::vector<std::vector<SubLine>> out;
    out.reserve(count);
    std::size_t started = 0;
    for (std::size_t taken = 0; taken < count; ++taken) {
        while (started < count && started - taken < window) start(started++);
        {
            std::unique_lock lock(mu);
            cv.wait(lock, [&] { return slots[taken].has_value(); });
            out.push_back(std::move(*slots[taken]));
        }
        workers[taken].join();
    }
    return out;
}

}  // namespace zn::pipeline
