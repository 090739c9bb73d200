/*
 * split_recording divides a recording into equal parts. plan_recording_clips walks the plan
 * keeping two running totals, the sounds' length (target) and the laid-out clips' length (actual),
 * and asks each clip for their difference so that rounding never builds up. picture_pad_seconds
 * sizes the final repeat of the last picture.
 */
#include "pipeline/plan/recording_plan.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ffmpeg/number_text.hpp"
#include "pipeline/work/work_folder.hpp"

namespace zn::pipeline {

namespace {

constexpr double kMinSeconds = 0.01;
constexpr double kMinClip = 0.04;
constexpr double kPadMargin = 1.0;

}  // namespace

std::vector<RecordingPiece> split_recording(double total, std::size_t count) {
    std::vector<RecordingPiece> pieces;
    if (count == 0) return pieces;
    const double piece = total / static_cast<double>(count);
    for (std::size_t g = 0; g < count; ++g) {
        const double start = static_cast<double>(g) * piece;
        // The last part takes the remainder: 10 s in 3 gives 3.333… twice, then 10 - 6.666… for
        // the third.
        pieces.push_back({start, g + 1 == count ? std::max(total - start, 0.0) : piece});
    }
    return pieces;
}

RecordingClips plan_recording_clips(const std::vector<PlanSegment>& plan, const std::string& video_md5,
                                    ffmpeg::FrameRate rate) {
    RecordingClips out;
    for (std::size_t k = 0; k < plan.size(); ++k) {
        const PlanSegment& s = plan[k];
        const double span = s.end - s.start;
        // A segment without a positive dur sounds for its source span.
        const double sound = s.dur > 0.0 ? s.dur : span;
        // Negated comparisons also skip NaN lengths; a skipped segment adds nothing to either
        // total.
        if (!(span > kMinSeconds) || !(sound > kMinSeconds)) continue;
        out.target += sound;
        RecordingClip c;
        c.k = k;
        c.start = s.start;
        c.span = span;
        // Example: sounds of 2.0 and 1.0 s; if the first clip's layout lasts 2.02 s, the second is
        // asked for 3.0 - 2.02 = 0.98 s.
        c.clip = std::max(out.target - out.actual, kMinClip);
        // The asked length is in the key, so the same segment with a different carried difference
        // is a different file.
        c.key = fmt::format("{}|simp|{}|{:.3f}|{:.3f}", video_md5, ffmpeg::plain_decimal(s.start), span, c.clip);
        c.file_name = simp_piece_name(md5_hex(c.key));
        c.timing = ffmpeg::piece_timing(c.clip, rate);
        out.actual += c.timing.seconds;
        out.clips.push_back(std::move(c));
    }
    return out;
}

double picture_pad_seconds(double voice_seconds, double picture_seconds) {
    // Voice 60 s, picture 59.5 s gives 1.5 s; a picture at least as long gives 1.0 s.
    return std::max(voice_seconds - picture_seconds, 0.0) + kPadMargin;
}

}  // namespace zn::pipeline
