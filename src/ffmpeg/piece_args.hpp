#pragma once
// The argument lists of the ffmpeg runs that cut several pieces out of a
// source: one for the pictures, one for the sounds, each with one seek and one
// decode. Each piece is cut, re-timed, subtitled and faded in filter chains and
// laid out as piece_timing.hpp says, so any set of pieces joins by stream copy.
// The pieces' pictures pass through the run's one encoder end to end, a key
// picture at each piece's first, and are split into one file per piece; each
// piece's sound is encoded into a file of its own. mux_piece (piece_mux.hpp)
// puts the two parts of a piece together. Built without running anything.
//
// Pictures and sounds are cut apart because ffmpeg serves first any output that
// has not had its first frame: with every piece's sound in the picture run, it
// would decode the whole stretch before encoding, holding every picture of it.
#include <algorithm>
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

// The filter graphs: input [0:v], outputs [v0] [v1] ...; input [0:a], outputs
// [a0] [a1] ... `seek` is the source moment the input starts at (the earliest piece start).
std::string batch_picture_graph(const BatchCut& batch, double seek);
std::string batch_sound_graph(const BatchCut& batch, double seek);

// The subtitle burnt into a run's joined pictures: each piece's own subtitle
// shown over that piece's pictures, all from one file, so that a run needs one
// subtitle renderer however many pieces it makes.
struct RunSubtitle {
    Path file;                                // written before the run
    std::vector<std::optional<Path>> pieces;  // each piece's own subtitle, if it has one
    std::vector<std::int64_t> firsts;         // each piece's first picture, then the one after the last
    FrameRate rate;
    bool operator==(const RunSubtitle&) const = default;
};

// The two runs that make a set of pieces, and the subtitle to write before them.
struct PieceRunArgs {
    Args pictures;
    Args sounds;
    std::optional<RunSubtitle> subtitle;
};

// Both runs; the batch must hold at least one piece.
PieceRunArgs batch_cut_args(const BatchCut& batch);

// The picture of one piece: the source from `from` to `until` (seconds after
// the run's seek), played `speed` times faster, as exactly `pictures` pictures
// at `rate` (the last one repeated when the source runs out).
std::string picture_chain(double from, double until, double speed, std::int64_t pictures, FrameRate rate);

// Where a stretch's runs start reading: the earliest start of its pieces (`Cut`
// has a `start` in source seconds), never before 0; 0 without pieces.
template <class Cut>
double earliest_start(const std::vector<Cut>& pieces) {
    double seek = pieces.empty() ? 0.0 : pieces.front().start;
    for (const auto& p : pieces) seek = std::min(seek, p.start);
    return std::max(seek, 0.0);
}

// The head of a picture graph: the source's pictures [0:v] split into one
// `chains[k]` per piece, each giving [v<k>].
std::string split_pictures(const std::vector<std::string>& chains);

// The source's sound [0:a] split for the pieces at `pieces`, each branch
// labelled [pa<k>]; empty when no piece takes it.
std::string split_sound(const std::vector<std::size_t>& pieces);

// Where a run leaves the two parts of a piece before they are put together.
struct PieceParts {
    Path picture;
    Path sound;
    bool operator==(const PieceParts&) const = default;
};

// The parts of the `k`-th of a run's pieces, written for `outputs` (in the run's
// order): beside outputs[k], named after it and after the run's first output.
PieceParts piece_parts(const std::vector<Path>& outputs, std::size_t k);

// The pieces of a run: their layout, where they go and their own subtitles.
struct RunPictures {
    std::vector<PieceTiming> timings;
    std::vector<Path> outputs;
    std::vector<std::optional<Path>> subtitles;
};

// A stretch of the source and what its two runs make of it.
struct RunStretch {
    Path source;
    double seek = 0.0;          // the source moment both runs start reading at
    double length = 0.0;        // seconds read
    RunPictures pieces;
    std::string picture_graph;  // from [0:v] to [v0] [v1] ...
    std::string sound_graph;    // from [0:a] and `sound_inputs` to [a0] [a1] ...
    Args sound_inputs;          // further inputs of the sound run ("-i", file, ...)
    FrameRate rate;
    int encoder_threads = 0;    // of the picture encoder and the source's decoder; 0: their own choice
};

// Both runs of a stretch. The picture run joins the pieces' pictures, burns the
// run's subtitle in (the result's `subtitle`, when a piece has one of its own)
// and splits the one encoder's output into picture parts; the sound run writes
// one sound part per piece.
PieceRunArgs stretch_runs(const RunStretch& stretch);

}  // namespace zn::ffmpeg
