#pragma once
// Runs numbered jobs with a bounded window: jobs start in order while fewer
// than `window` are pending, and a job stays pending from its start until its
// result has been taken in order, so a finished job that waits behind a slower
// earlier one still counts against the window.
#include <cstddef>
#include <functional>
#include <vector>

#include "core/records.hpp"

namespace zn::pipeline {

using BatchJob = std::function<std::vector<SubLine>(std::size_t index)>;
// Called once per finished job, in order of completion, with the number of
// jobs finished so far; calls never overlap (one lock), so counts only rise.
using BatchDone = std::function<void(std::size_t index, std::size_t done)>;

// The results in job order. An exception escaping a job (or `on_done`) starts
// no further job and, once the started ones have ended, is raised again here
// on the caller's thread, as if the jobs had run there.
std::vector<std::vector<SubLine>> run_batch_window(std::size_t count, std::size_t window, const BatchJob& job,
                                                   const BatchDone& on_done);

}  // namespace zn::pipeline
