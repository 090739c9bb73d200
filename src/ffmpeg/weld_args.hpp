#pragma once
// The argument lists of the ffmpeg runs that weld several clips of the
// synthesized voice: a picture run and a sound run as for cut pieces
// (piece_args.hpp), each with one seek into the source.
// A clip is the source's picture over its span, re-timed to last as long as
// the clip's sound (speech or silence, with the source's own sound mixed in
// when asked). Clips are laid out like every other piece (piece_timing.hpp),
// so any of them join by stream copy with picture and sound in step. Built
// without running anything.
#include <optional>
#include <vector>

#include "ffmpeg/op_args.hpp"
#include "ffmpeg/piece_args.hpp"
#include "ffmpeg/piece_timing.hpp"

namespace zn::ffmpeg {

struct WeldCut {
    double start = 0.0;            // the clip's span in the source, seconds
    double span = 0.0;
    std::optional<Path> speech;    // laid under the clip from the end of its priming frame; none: silence
    bool mix_source = false;       // the source's own sound over the span mixed in, in step with the picture
    bool denoise_source = false;   // that sound through the denoise filter first
    std::optional<Path> subtitle;  // an ASS file burnt into the picture
    PieceTiming timing;            // the span's picture is re-timed to fill it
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

// The length a clip is laid out for: the speech after the priming frame (or the
// silence), at least the span when the source's sound is mixed in.
double weld_seconds(double sound_seconds, bool speech, bool mix, double span);

// The filter graphs: input 0 is the source from `seek`; the picture graph gives
// [v0] [v1] ...; the sound graph also takes one input per speech file in piece
// order and gives [a0] [a1] ...
std::string weld_picture_graph(const WeldBatch& batch, double seek);
std::string weld_sound_graph(const WeldBatch& batch, double seek);

// Both runs; the batch must hold at least one piece.
PieceRunArgs weld_batch_args(const WeldBatch& batch);

}  // namespace zn::ffmpeg
