#pragma once
// A piece is cut as two parts (piece_args.hpp): its pictures, split out of the
// run's one picture encode, and its sound, encoded on its own. Putting them
// together into the piece file is a stream copy, done in-process.
#include <filesystem>

#include "core/error.hpp"
#include "ffmpeg/piece_args.hpp"

namespace zn::ffmpeg {

// The piece file at `output`: the picture part's stream, then the sound part's,
// packets and timestamps as they are, marked as ours. A part that is missing or
// holds no stream of its kind fails naming what the piece lacks ("缺少画面",
// "缺少声音"), as a whole piece without it would.
Status mux_piece(const PieceParts& parts, const std::filesystem::path& output);

}  // namespace zn::ffmpeg
