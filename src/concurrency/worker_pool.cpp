/*
 * Runs work on threads and turns thrown exceptions into errors. run_workers starts one thread per
 * worker, keeps each result in its own slot, and returns the first failed slot in worker order.
 * run_bounded builds on it: indexes are handed out through an atomic counter, and the failure with
 * the lowest index is reported.
 */
#include "concurrency/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zn::concurrency {

Status run_guarded(const std::function<Status()>& call) {
    try {
        return call();
    } catch (const std::exception& e) {
        return fail(AppError::Message(std::string("内部错误: ") + e.what()));
    } catch (...) {
        return fail(AppError::Message("内部错误: 未知异常"));
    }
}

Status run_workers(std::size_t workers, const std::function<Status(std::size_t worker)>& body) {
    std::vector<std::optional<Status>> results(workers);
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        // Each worker writes only its own slot, so results needs no lock; all slots are read after
        // the joins.
        auto run = [&, w] { results[w] = run_guarded([&] { return body(w); }); };
        try {
            threads.emplace_back(run);
        } catch (const std::system_error&) {
            // If a thread cannot be created, that worker runs inline, so every worker body still
            // runs.
            run();  // no thread to be had: this worker runs here
        }
    }
    for (auto& t : threads) t.join();
    for (auto& r : results)
        if (r && !*r) return *r;
    return {};
}

Status run_bounded(std::size_t count, std::size_t workers, const std::function<Status(std::size_t index)>& task) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mu;
    std::optional<std::pair<std::size_t, AppError>> first;
    auto body = [&](std::size_t) -> Status {
        for (;;) {
            // Once any task fails, workers stop taking new indexes, while tasks already running
            // finish.
            if (failed.load()) return {};
            std::size_t i = next.fetch_add(1);
            if (i >= count) return {};
            Status r = run_guarded([&] { return task(i); });
            if (!r) {
                failed = true;
                std::lock_guard lock(mu);
                // Keeps the lowest failing index: failures at 7 and then 3 leave index 3's error.
                if (!first || i < first->first) first.emplace(i, r.error());
            }
        }
    };
    // The worker count is clamped to between 1 and count, or to 1 when count is 0. Example: 8
    // workers for 3 tasks start 3 threads.
    ZN_CHECK(run_workers(std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(count, 1)), body));
    if (first) return fail(first->second);
    return {};
}

}  // namespace zn::concurrency
