#pragma once
// The argument list of one ffmpeg run that welds several clips of the
// synthesized voice: one seek into the source, one decode, one output per clip.
// A clip is the source's picture over its span, re-timed to fill a whole number
// of pictures, under its sound (speech or silence, with the source's own sound
// mixed in when asked) stored as PCM exactly as long as the pictures. PCM has
// no priming or padding, so clips joined end to end keep sound and picture
// together however many there are. Built without running anything.
#include <cstdint>
#include <optional>
#include <vector>

#include "ffmpeg/op_args.hpp"
#include "ffmpeg/piece_timing.hpp"

namespace zn::ffmpeg {

inline constexpr std::int64_t kWeldSampleRate = 32000;

struct WeldTiming {
    std::int64_t pictures = 0;  // at least 1
    std::int64_t samples = 0;   // sound samples at kWeldSampleRate, as long as the pictures
    double seconds = 0.0;       // the clip's length: samples / kWeldSampleRate
    bool operator==(const WeldTiming&) const = default;
};

// The layout of a clip whose sound lasts about `sound_seconds`: the nearest
// whole number of pictures at `rate` (at least one), and the sound as long as they are.
WeldTiming weld_timing(double sound_seconds, FrameRate rate);

struct WeldCut {
    double start = 0.0;            // the clip's span in the source, seconds
    double span = 0.0;
    std::optional<Path> speech;    // laid under from the clip's start; none: silence
    bool mix_source = false;       // the source's own sound over the span mixed in
    bool denoise_source = false;   // that sound through the denoise filter first
    std::optional<Path> subtitle;  // an ASS file burnt into the picture
    WeldTiming timing;
    Path output;
    bool operator==(const WeldCut&) const = default;
};

struct WeldBatch {
    Path source;
    FrameRate rate;                 // the clips' picture rate
    bool source_has_sound = true;   // without it nothing is mixed in
    int encoder_threads = 0;        // threads of each picture encoder; 0 leaves the choice to it
    std::vector<WeldCut> pieces;    // in source order
    bool operator==(const WeldBatch&) const = default;
};

// The filter graph: input 0 is the source from `seek`, then one input per
// speech file in piece order; outputs [v0] [a0] [v1] [a1] ...
std::string weld_filter_graph(const WeldBatch& batch, double seek);

// The whole run; the batch must hold at least one piece.
Args weld_batch_args(const WeldBatch& batch);

}  // namespace zn::ffmpeg
