#pragma once
// A preview render worker: takes the next free segment (from the session's
// seek position on, then from the start), builds or reuses its clip, turns it
// into a fragmented MP4 in "_preview" and announces it. A segment that fails is
// tried once more after a pause, then announced as an error and an empty
// segment. Returns when no segment is left or the session is cancelled.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "preview/original_segment.hpp"
#include "preview/session.hpp"
#include "progress/progress.hpp"

namespace zn::preview {

// What a session shares with its workers for its lifetime.
struct PreviewWorkState {
    explicit PreviewWorkState(std::size_t n) : done(n), durations(n, 0.0) {}
    std::vector<std::atomic<bool>> done;  // the segment's work has ended
    std::mutex in_flight_mu;
    std::set<std::size_t> in_flight;
    // The segment at the seek position is in flight: the segment the user waits
    // for. Until it is done no other segment starts, and it gets every core.
    bool wanted_in_flight = false;
    std::condition_variable wanted_done;
    std::mutex durations_mu;
    std::vector<double> durations;  // each rendered clip's length; 0 when none
    std::mutex codec_mu;
    std::optional<std::string> codec;  // the first media type string probed
};

// The clip of segment i, its encoder taking 1/share of the cores: none when there is nothing to render.
using ClipBuilder = std::function<Result<std::optional<PreviewClip>>(std::size_t index, std::size_t share)>;

struct WorkerInputs {
    EventSink* events = nullptr;
    std::string session_id;
    std::filesystem::path preview_dir;  // W/_preview
    std::filesystem::path temp_dir;     // the session's own temporary folder
    std::shared_ptr<PreviewControl> control;
    PreviewWorkState* state = nullptr;
    std::size_t segment_count = 0;
    ClipBuilder build_clip;
    std::chrono::milliseconds retry_pause{400};
    std::size_t workers = 1;  // of the session
};

void preview_worker(const WorkerInputs& in);

}  // namespace zn::preview
