#pragma once
// Joining our own pieces (piece_timing.hpp) in-process by stream copy into one
// MP4 at a constant frame rate: the pictures of every piece laid end to end,
// each exactly its whole frames long, and of each piece's sound the frames
// that keep the sound's running end within half a sound frame of the
// picture's (the rest is silence the layout put there for the purpose).
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/error.hpp"
#include "ffmpeg/concat.hpp"
#include "ffmpeg/piece_timing.hpp"

namespace zn::ffmpeg {

struct PieceFrames {
    std::int64_t pictures = 0;
    std::int64_t sound_frames = 0;  // held by the piece, the priming frame included
};

// How many sound frames of each piece the join takes: the running end nearest
// to the pictures' running end, never more than a piece holds.
std::vector<std::int64_t> sound_frames_taken(const std::vector<PieceFrames>& pieces, FrameRate rate);

// The pieces joined into `output` (picture and sound timestamps rewritten, no
// metadata of the pieces). No input: AppError::Invalid "没有视频片段可拼接";
// a piece without picture or sound, or that does not read: AppError::Ffmpeg;
// the output not written: write_error (on a full disk, the disk-full text
// naming the output's folder).
Status join_piece_streams(const std::vector<std::filesystem::path>& pieces, FrameRate rate,
                          const std::filesystem::path& output);

// join_piece_streams; when it fails, join_pieces with the pieces' lengths,
// unless it stopped on a full disk.
Status join_rendered_pieces(const std::vector<JoinPiece>& pieces, FrameRate rate, const std::filesystem::path& output);

}  // namespace zn::ffmpeg
