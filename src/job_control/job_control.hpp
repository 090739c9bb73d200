#pragma once
// Pause and cancel: two process-wide flags that act on every running job.
#include <atomic>
#include <chrono>

#include "core/error.hpp"

namespace zn {

extern std::atomic<bool> JOB_PAUSED;
extern std::atomic<bool> JOB_CANCELLED;

// Between a job's steps: fails with Cancelled when the cancel flag is set;
// while paused, waits in steps of `step` (150 ms) and tests again.
Status checkpoint(std::chrono::milliseconds step = std::chrono::milliseconds(150));

void set_paused(bool paused);
// Sets the cancel flag and clears the pause flag.
void cancel_job();
// Every job start clears both flags.
void clear_job_flags();

}  // namespace zn
