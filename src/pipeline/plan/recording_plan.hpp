#pragma once
// The re-recorded render planned without touching a file: how the recording is
// split among the kept subtitle rows, and the picture clip of every planned
// segment. Each clip is planned so that the pictures so far last as long as
// the sounds so far: whatever a clip's layout rounds off is carried into the
// next one, so the picture never drifts from the voice track.
#include <cstddef>
#include <string>
#include <vector>

#include "ffmpeg/piece_timing.hpp"
#include "pipeline/plan/render_plan.hpp"

namespace zn::pipeline {

struct RecordingPiece {
    double start = 0.0;
    double length = 0.0;
    bool operator==(const RecordingPiece&) const = default;
};

// `total` seconds in `count` equal pieces, the last one taking what is left (never less than 0).
std::vector<RecordingPiece> split_recording(double total, std::size_t count);

struct RecordingClip {
    std::size_t k = 0;       // the segment's position in the plan
    double start = 0.0;      // its span in the source
    double span = 0.0;
    double clip = 0.0;       // the length asked of the clip
    std::string key;         // "{md5}|simp|{start}|{span:.3}|{clip:.3}"
    std::string file_name;   // "simp_{md5(key)}.mp4"
    ffmpeg::PieceTiming timing;  // the clip's layout: timing.seconds is its real length
};

struct RecordingClips {
    std::vector<RecordingClip> clips;
    double target = 0.0;  // the sounds' total length
    double actual = 0.0;  // the clips' total length
};

// A segment whose span or sound lasts 0.01 s or less gets no clip; a clip is
// never asked to be shorter than 0.04 s.
RecordingClips plan_recording_clips(const std::vector<PlanSegment>& plan, const std::string& video_md5,
                                    ffmpeg::FrameRate rate);

// How long the joined picture's last picture is repeated: what it lacks of the
// voice track, plus a second the mux then cuts off.
double picture_pad_seconds(double voice_seconds, double picture_seconds);

}  // namespace zn::pipeline
