#pragma once
// A preview render worker: takes the next free segment (from the session's
// seek position on, then from the start), builds or reuses its clip, turns it
// into a fragmented MP4 in "_preview" and announces it. A segment that fails is
// tried once more after a pause, then announced as an error and an empty
// segment. Returns when no segment is left or the session is cancelled. A
// worker without a place (every run at once under way) waits for one; the
// segment at the seek position has a place of its own.
#include <atomic>
#include <chrono>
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
#include "pipeline/pieces/cut_budget.hpp"
#include "preview/original_segment.hpp"
#include "preview/session.hpp"
#include "progress/progress.hpp"

namespace zn::preview {

// What a session shares with its workers for its lifetime.
struct PreviewWorkState {
    explicit PreviewWorkState(std::size_t n) : done(n), durations(n, 0.0) {}
    std::vector<std::atomic<bool>> done;  // the segment's work has ended
    // Both under the session control's lock (the one a waiting worker waits on).
    std::set<std::size_t> in_flight;
    bool sought_in_flight = false;  // the segment taken at the seek position is among them
    std::mutex durations_mu;
    std::vector<double> durations;  // each rendered clip's length; 0 when none
    std::mutex codec_mu;
    std::optional<std::string> codec;  // the first media type string probed
};

// The clip of segment i, its picture encoder on `threads` threads: none when there is nothing to render.
using ClipBuilder = std::function<Result<std::optional<PreviewClip>>(std::size_t index, int threads)>;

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
    // How many runs at once; the session runs one worker per place (the regular ones and the sought one's).
    pipeline::PreviewRuns runs;
};

void preview_worker(const WorkerInputs& in);

}  // namespace zn::preview
