/*
 * Runs one preview worker loop: take_segment picks a segment under the control's mutex,
 * produce_segment builds its clip, remuxes it when needed and announces it, and release_segment
 * marks it done and wakes the other workers. The done flags and the in-flight set in the shared
 * work state keep each segment to one worker. The seek position and the cancel flag are read on
 * every pass, so they steer or stop the loop.
 */
#include "preview/worker.hpp"

#include <thread>

#include <fmt/format.h>

#include "concurrency/worker_pool.hpp"
#include "pipeline/work/work_folder.hpp"
#include "preview/events.hpp"
#include "preview/fragment.hpp"
#include "preview/segment_list.hpp"
#include "text/utf8.hpp"

namespace zn::preview {

namespace fs = std::filesystem;

namespace {

struct Taken {
    std::size_t index = 0;
    bool sought = false;  // the segment at the seek position
};

std::optional<Taken> take_segment(const WorkerInputs& in) {
    PreviewWorkState& st = *in.state;
    PreviewControl& control = *in.control;
    std::unique_lock lock(control.mu);
    for (;;) {
        // Checked again after every wake, so a cancel also ends a waiting worker.
        if (control.cancelled.load(std::memory_order_relaxed)) return std::nullopt;
        const std::size_t seek = control.seek.load(std::memory_order_relaxed);
        const Pick pick = next_pick(
            seek, in.segment_count,
            [&](std::size_t k) { return st.done[k].load(std::memory_order_relaxed) || st.in_flight.contains(k); },
            {st.in_flight.size(), st.sought_in_flight}, in.runs.regular, in.runs.sought);
        switch (pick.kind) {
            case PickKind::Finish: return std::nullopt;
            case PickKind::Wait: control.changed.wait(lock); break;
            case PickKind::Take:
                st.in_flight.insert(pick.index);
                if (pick.sought) st.sought_in_flight = true;
                return Taken{pick.index, pick.sought};
        }
    }
}

void release_segment(const WorkerInputs& in, const Taken& t) {
    PreviewWorkState& st = *in.state;
    // Marked done before it leaves in_flight, so at no moment does it look free to take again.
    st.done[t.index].store(true, std::memory_order_relaxed);
    {
        std::lock_guard lock(in.control->mu);
        st.in_flight.erase(t.index);
        if (t.sought) st.sought_in_flight = false;
    }
    // All waiters are woken after the lock is dropped, and each runs next_pick again.
    in.control->changed.notify_all();
}

void announce_nothing(const WorkerInputs& in, std::size_t i) {
    emit_preview_seg(*in.events, {in.session_id, i, "", 0.0, ""});
}

// The session's media type string: read from the first segment, then reused.
Result<std::string> session_codec(const WorkerInputs& in, const fs::path& segment) {
    {
        std::lock_guard lock(in.state->codec_mu);
        if (in.state->codec) return *in.state->codec;
    }
    std::string codec = ZN_TRY(read_codec_string(segment));
    std::lock_guard lock(in.state->codec_mu);
    // When two workers probe at once, the first stored string stays.
    if (!in.state->codec) in.state->codec = codec;
    return codec;
}

// One attempt at segment i.
Status produce_segment(const WorkerInputs& in, std::size_t i, int threads) {
    auto clip = ZN_TRY(in.build_clip(i, threads));
    // Nothing to render still counts as success and is announced as an empty segment.
    if (!clip) {
        announce_nothing(in, i);
        return {};
    }
    {
        std::lock_guard lock(in.state->durations_mu);
        in.state->durations[i] = clip->duration;
    }
    const fs::path segment = in.preview_dir / pipeline::preview_seg_name(preview_seg_stem(clip->path));
    auto extent = fragment_extent(segment);
    // With no readable fragment yet, the clip is remuxed through a temporary file such as
    // pseg_0007.mp4 for segment 7. A second measuring failure fails the attempt.
    if (!extent) {
        ZN_CHECK(remux_fragmented_mp4(clip->path, segment, in.temp_dir / fmt::format("pseg_{:04}.mp4", i),
                                      clip->duration));
        extent = ZN_TRY(fragment_extent(segment));
    }
    std::string codec = ZN_TRY(session_codec(in, segment));
    // The player lays segments end to end by what it is told: their real reach.
    emit_preview_seg(*in.events, {in.session_id, i, text::path_to_text(segment), *extent, codec});
    return {};
}

}  // namespace

void preview_worker(const WorkerInputs& in) {
    for (;;) {
        if (in.control->cancelled.load(std::memory_order_relaxed)) return;
        auto taken = take_segment(in);
        if (!taken) return;
        const std::size_t i = taken->index;
        // What an attempt throws is its failure: the segment is released all the same.
        auto attempt = [&] { return concurrency::run_guarded([&] { return produce_segment(in, i, in.runs.threads); }); };
        Status outcome = attempt();
        // No retry once the session is cancelled.
        if (!outcome && !in.control->cancelled.load(std::memory_order_relaxed)) {
            std::this_thread::sleep_for(in.retry_pause);
            outcome = attempt();
        }
        // Released before any report, so other workers can move on.
        release_segment(in, *taken);
        if (outcome) continue;
        if (in.control->cancelled.load(std::memory_order_relaxed)) return;
        emit_preview_error(*in.events, in.session_id, app_error_text(outcome.error()));
        // After the error event an empty segment is announced, and the worker goes on to take the
        // next segment.
        announce_nothing(in, i);
    }
}

}  // namespace zn::preview
