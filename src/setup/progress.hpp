#pragma once
// Progress of the one-click setup: the event "setup://progress".
#include <cstdint>
#include <string>

#include "progress/progress.hpp"

namespace zn::setup {

struct SetupProgress {
    std::string item;         // what is being worked on
    std::uint64_t done = 0;   // bytes counted as done in the whole run
    std::uint64_t total = 0;  // sum of the approximate sizes of the run's items
    std::uint64_t speed = 0;  // bytes per second of the current download
    std::string msg;
    bool operator==(const SetupProgress&) const = default;
};

// {"item","done","total","speed","msg"} in this order.
std::string setup_progress_payload(const SetupProgress& p);

// Sends "setup://progress" to every window; no sink, or a failed delivery, is ignored.
void emit_setup_progress(EventSink* events, const SetupProgress& p);

}  // namespace zn::setup
