/*
 * Computes the pieces' frame rates and layouts in integers. A picture count becomes an exact
 * fraction of samples at 44100 Hz, and sound frames are counted by taking the ceiling, floor or
 * nearest whole number of that fraction.
 */
#include "ffmpeg/piece_timing.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace zn::ffmpeg {

namespace {

// A non-positive numerator or denominator gives the default 30/1.
FrameRate usable_or_thirty(FrameRate rate) { return rate.num > 0 && rate.den > 0 ? rate : FrameRate{}; }

// Samples of `pictures` pictures as the fraction num / den.
struct Samples {
    std::int64_t num;
    std::int64_t den;
};
Samples samples_of(std::int64_t pictures, FrameRate rate) {
    return {pictures * kJoinSampleRate * rate.den, rate.num};
}

}  // namespace

std::string FrameRate::text() const { return fmt::format("{}/{}", num, den); }

FrameRate piece_frame_rate(FrameRate base, FrameRate average) {
    auto usable = [](FrameRate r) { return r.num > 0 && r.den > 0 && r.value() <= 120.0; };
    if (usable(base)) return base;
    if (usable(average)) return average;
    return FrameRate{30, 1};
}

PieceTiming piece_timing(double seconds, FrameRate rate) {
    rate = usable_or_thirty(rate);
    const double wanted = std::isfinite(seconds) ? std::clamp(seconds * rate.value(), 0.0, 1e9) : 0.0;
    // Two sound frames inside the picture at least: the priming frame and one heard.
    const std::int64_t least = (2 * kAacFrameSamples * rate.num + kJoinSampleRate * rate.den - 1) /
                               (kJoinSampleRate * rate.den);
    PieceTiming t;
    t.pictures = std::max<std::int64_t>(least, std::llround(wanted));
    const Samples s = samples_of(t.pictures, rate);
    const std::int64_t frame = kAacFrameSamples * s.den;
    // At 30/1, 30 pictures are 1323000/30 samples with frame 30720. That gives 43 frames inside,
    // 44 covering, 44032 samples given and 43008 heard.
    const std::int64_t inside = s.num / frame;
    t.sound_frames = (s.num + frame - 1) / frame;
    t.sound_samples = (t.sound_frames - 1) * kAacFrameSamples;
    t.heard_samples = (inside - 1) * kAacFrameSamples;
    t.seconds = static_cast<double>(t.pictures) * static_cast<double>(rate.den) / static_cast<double>(rate.num);
    return t;
}

std::int64_t sound_frames_at(std::int64_t pictures, FrameRate rate) {
    rate = usable_or_thirty(rate);
    const Samples s = samples_of(pictures, rate);
    const std::int64_t frame = kAacFrameSamples * s.den;
    // Rounds half up by adding half a frame before dividing.
    return (2 * s.num + frame) / (2 * frame);
}

}  // namespace zn::ffmpeg
