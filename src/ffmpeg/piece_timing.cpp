#include "ffmpeg/piece_timing.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace zn::ffmpeg {

std::string FrameRate::text() const { return fmt::format("{}/{}", num, den); }

FrameRate piece_frame_rate(FrameRate base, FrameRate average) {
    auto usable = [](FrameRate r) { return r.num > 0 && r.den > 0 && r.value() <= 120.0; };
    if (usable(base)) return base;
    if (usable(average)) return average;
    return FrameRate{30, 1};
}

PieceTiming piece_timing(double seconds, FrameRate rate) {
    double wanted = std::isfinite(seconds) ? seconds * static_cast<double>(kJoinSampleRate) / kAacFrameSamples : 0.0;
    std::int64_t frames = std::max<std::int64_t>(2, std::llround(std::min(wanted, 1e9)));
    std::int64_t samples = frames * kAacFrameSamples;
    if (rate.num <= 0 || rate.den <= 0) rate = FrameRate{};
    // Pictures at i / rate for every i whose moment lies inside the piece: ceil(samples * rate / 44100).
    std::int64_t scaled = samples * rate.num;
    std::int64_t per = kJoinSampleRate * rate.den;
    PieceTiming t;
    t.sound_frames = frames;
    t.sound_samples = samples - kAacFrameSamples;
    t.pictures = (scaled + per - 1) / per;
    t.seconds = static_cast<double>(samples) / static_cast<double>(kJoinSampleRate);
    return t;
}

}  // namespace zn::ffmpeg
