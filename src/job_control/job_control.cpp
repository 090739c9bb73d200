#include "job_control/job_control.hpp"

#include <thread>

namespace zn {

std::atomic<bool> JOB_PAUSED{false};
std::atomic<bool> JOB_CANCELLED{false};

Status checkpoint(std::chrono::milliseconds step) {
    if (JOB_CANCELLED.load()) return fail(AppError::Cancelled());
    while (JOB_PAUSED.load()) {
        if (JOB_CANCELLED.load()) return fail(AppError::Cancelled());
        std::this_thread::sleep_for(step);
    }
    // cancel_job clears the pause flag as it cancels: a waiting job must still stop.
    if (JOB_CANCELLED.load()) return fail(AppError::Cancelled());
    return {};
}

void set_paused(bool paused) { JOB_PAUSED.exchange(paused); }

void cancel_job() {
    JOB_CANCELLED.exchange(true);
    JOB_PAUSED.exchange(false);
}

void clear_job_flags() {
    JOB_CANCELLED.exchange(false);
    JOB_PAUSED.exchange(false);
}

}  // namespace zn
