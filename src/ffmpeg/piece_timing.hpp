#pragma once
// How a piece is laid out so that pieces join by stream copy into a constant
// frame rate with the sound in step. The picture is a whole number of frames
// at the piece's rate and sets the piece's length. AAC sound comes in frames
// of 1024 samples and every encoder run starts with one priming frame, counted
// as the piece's first 1024 samples (the source's sound starts right after
// it, at the same moment of the picture). A piece holds the sound frames that
// cover its picture; its sound is heard only up to the last sound frame that
// ends inside the picture and is silent after it, so the join may take either
// the frames inside the picture or one more (join_piece_streams chooses, to
// keep the sound's running end within half a sound frame of the picture's).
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
    std::int64_t pictures = 0;       // whole pictures at the piece's rate
    std::int64_t sound_frames = 0;   // AAC frames, the priming frame included, covering the pictures
    std::int64_t sound_samples = 0;  // the samples after the priming frame given to the encoder
    std::int64_t heard_samples = 0;  // of those, the ones that carry sound (the rest is silence)
    double seconds = 0.0;            // the piece's length: pictures / rate
    bool operator==(const PieceTiming&) const = default;
};

// The layout of a piece meant to last about `seconds`: the nearest whole number
// of pictures, at least enough for two sound frames.
PieceTiming piece_timing(double seconds, FrameRate rate);

// Sound frames from the start of a join to the moment `pictures` pictures end,
// the nearest whole number: where the sound's running end belongs.
std::int64_t sound_frames_at(std::int64_t pictures, FrameRate rate);

}  // namespace zn::ffmpeg
