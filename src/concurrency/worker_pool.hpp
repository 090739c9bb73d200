#pragma once
// The one bounded worker pool: a few plain threads that run numbered tasks.
// Whatever a task throws ends that task with an error; it never reaches the
// thread's edge, so it cannot end the process.
#include <cstddef>
#include <functional>

#include "core/error.hpp"

namespace zn::concurrency {

// Runs `body(w)` for w = 0 .. workers-1, each on its own thread (the caller's
// thread when a thread cannot be started), and waits for all of them. Answers
// the failure of the lowest-numbered worker that failed, or success.
Status run_workers(std::size_t workers, const std::function<Status(std::size_t worker)>& body);

// Runs task(0) .. task(count-1) on at most `workers` threads, starting them in
// index order. Once a task has failed no further task starts; the ones running
// finish. Answers the failure of the lowest-numbered failed task, or success.
Status run_bounded(std::size_t count, std::size_t workers, const std::function<Status(std::size_t index)>& task);

// The call's result, with an exception it throws turned into AppError::Message.
Status run_guarded(const std::function<Status()>& call);

}  // namespace zn::concurrency
