#pragma once
// How a piece is laid out so that pieces join by stream copy without the sound
// slipping. AAC sound comes in frames of 1024 samples and every encoder run
// starts with one priming frame; a stream-copy join plays every frame of every
// piece. So a piece's sound is a whole number of frames at 44.1 kHz, its
// priming frame counted as the first 1024 samples of the piece (the source's
// sound starts right after it, at the same moment of the picture), and the
// piece lasts exactly those frames. Laid end to end, picture and sound start
// together at every join, whatever the order or number of pieces.
#include <cstdint>
#include <string>

namespace zn::ffmpeg {

inline constexpr std::int64_t kJoinSampleRate = 44100;
inline constexpr std::int64_t kAacFrameSamples = 1024;

// A frame rate as a fraction (30000/1001).
struct FrameRate {
    std::int64_t num = 30;
    std::int64_t den = 1;
    double value() const { return static_cast<double>(num) / static_cast<double>(den); }
    std::string text() const;  // "30000/1001"
    bool operator==(const FrameRate&) const = default;
};

// The rate pieces are made at: the source's base rate when it is a usable
// picture rate (above 0, at most 120 per second), else its average rate, else 30.
FrameRate piece_frame_rate(FrameRate base, FrameRate average);

struct PieceTiming {
    std::int64_t sound_frames = 0;   // AAC frames, the priming frame included (at least 2)
    std::int64_t sound_samples = 0;  // the samples after the priming frame, taken from the source
    std::int64_t pictures = 0;       // pictures at the piece's rate, covering the whole length
    double seconds = 0.0;            // the piece's length: sound_frames * 1024 / 44100
    bool operator==(const PieceTiming&) const = default;
};

// The layout of a piece meant to last about `seconds` (the nearest whole number of sound frames).
PieceTiming piece_timing(double seconds, FrameRate rate);

}  // namespace zn::ffmpeg
