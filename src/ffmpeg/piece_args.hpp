#pragma once
// The argument list of one ffmpeg run that cuts several pieces out of a source:
// one seek, one decode, one output file per piece. Each piece is cut, re-timed,
// subtitled and faded in one filter chain and laid out as piece_timing.hpp
// says, so any set of pieces joins by stream copy. Built without running anything.
#include <optional>
#include <vector>

#include "ffmpeg/op_args.hpp"
#include "ffmpeg/piece_timing.hpp"

namespace zn::ffmpeg {

struct PieceCut {
    double start = 0.0;        // where the piece begins in the source, seconds
    double speed = 1.0;        // the picture plays this much faster (1: as recorded)
    bool keep_sound = true;    // the source's sound, faded in and out; otherwise silence
    bool denoise = false;      // the kept sound goes through the denoise filter
    std::optional<Path> subtitle;  // an ASS file burnt into the picture
    PieceTiming timing;
    Path output;
    bool operator==(const PieceCut&) const = default;
};

struct BatchCut {
    Path source;
    FrameRate rate;               // the pieces' picture rate
    bool source_has_sound = true; // without it every piece gets a silent track
    int encoder_threads = 0;      // threads of each picture encoder; 0 leaves the choice to it
    std::vector<PieceCut> pieces; // in source order, not overlapping
    bool operator==(const BatchCut&) const = default;
};

// The sound format every piece is joined in.
inline constexpr std::string_view kJoinSound = "aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo";
// The sound's timestamps start after the priming frame, so the encoder's first
// frame sits at the piece's start and is kept by the join (no edit list skips it).
inline constexpr std::string_view kAfterPriming = "asetpts=(N+1024)/SR/TB";

// The end of every piece's sound chain: silence after the heard samples up to
// the frames that cover the picture, timestamps after the priming frame.
std::string sound_tail(const PieceTiming& timing);

// The denoise filter delays the sound by about 22 ms (its analysis window);
// in a piece the delay is cut off so the sound stays in step with the picture.
// The chain reads that much more of the source at the end.
inline constexpr double kDenoiseDelaySeconds = 0.022;
std::string denoise_in_step();

// Fade of a piece's sound: 0.08 s, at most a third of the piece.
inline constexpr double kPieceFadeSeconds = 0.08;

// The filter graph: inputs [0:v] and [0:a], outputs [v0] [a0] [v1] [a1] ...
// `seek` is the source moment the input starts at (the earliest piece start).
std::string batch_filter_graph(const BatchCut& batch, double seek);

// The whole run; the batch must hold at least one piece.
Args batch_cut_args(const BatchCut& batch);

// The picture of one output: the source from `from` to `until` (seconds after
// the run's seek), played `speed` times faster, as exactly `pictures` pictures
// at `rate` (the last one repeated when the source runs out), the subtitle burnt in.
std::string picture_chain(double from, double until, double speed, std::int64_t pictures, FrameRate rate,
                          const std::optional<Path>& subtitle);

// The picture encoder's settings for pieces: sliced threads, a short look-ahead.
inline constexpr std::string_view kPieceEncoderParams = "sliced-threads=1:rc-lookahead=4";

// One output of a run: the graph's [v<label>] and [a<label>], the picture and
// sound encoders, the piece mark and the file.
Args piece_output_args(const std::string& label, int encoder_threads, const Path& output);

}  // namespace zn::ffmpeg
