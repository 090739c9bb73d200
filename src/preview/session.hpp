#pragma once
// Preview sessions: each renders the edited video segment by segment, starting
// where the user is, with a few workers, and talks back only through events
// ("preview://plan" once, "preview://seg" per segment, then "preview://done" or
// "preview://error"; a cancelled session ends silently). The process-wide
// registry lets preview_seek and preview_cancel reach a running session.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "progress/progress.hpp"
#include "preview/edit_args.hpp"
#include "core/records.hpp"

namespace zn::preview {

// Shared by the registry, the session and its workers.
struct PreviewControl {
    std::atomic<std::size_t> seek{0};  // the segment the workers should take next
    std::atomic<bool> cancelled{false};  // never cleared
    // Held by a worker choosing its next segment; a worker waiting for a place
    // wakes on `changed` when a run ends, the seek moves or the session is cancelled.
    std::mutex mu;
    std::condition_variable changed;
};

// What preview_seek and preview_cancel store, waking the waiting workers.
void seek_preview(PreviewControl& control, std::size_t index);
void cancel_preview(PreviewControl& control);

using SessionMap = std::map<std::string, std::shared_ptr<PreviewControl>, std::less<>>;

// The registry, locked for as long as the answer lives.
struct LockedSessions {
    std::unique_lock<std::mutex> lock;
    SessionMap& sessions;
};
LockedSessions lock_preview_sessions();
// A new reference to the session's control block; none when the id is not registered.
std::shared_ptr<PreviewControl> get_preview_session(std::string_view id);

// What the preview window sends to start a session.
struct PreviewArgs : EditArgs {
    VoiceMode voice_mode = VoiceMode::Original;
    std::string voice_id;
    bool burn_subs = false;  // not used: the preview window draws the subtitle itself
    bool denoise_output = false;
    double start_time = 0.0;  // on the output's time line
    double start_orig = 0.0;  // in the source; 0.001 or less: not given
};

struct SessionOptions {
    std::chrono::milliseconds retry_pause{400};  // before a segment's second attempt
    std::size_t workers = 0;  // regular runs at most; 0: the render concurrency of this machine
};

// "pv-" and a version-4 UUID.
std::string new_preview_session_id();

// Registers a new session, runs it on a detached thread and answers its id at once.
std::string start_preview(EventSink& events, PreviewArgs args, SessionOptions options = {});

// The whole session on the calling thread: prepares, renders, ends (every
// outcome reported through events) and removes the session's registry entry.
void run_preview_session(EventSink& events, const std::string& session_id, const PreviewArgs& args,
                         std::shared_ptr<PreviewControl> control, const SessionOptions& options = {});

}  // namespace zn::preview
