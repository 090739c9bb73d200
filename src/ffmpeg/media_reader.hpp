#pragma once
// Reading media files in-process (libavformat, libavcodec), where a child
// process per file costs too much: the layout of a source before its pieces
// are cut, the length of a cached piece, and the exact length of a sound.
#include <filesystem>
#include <string_view>

#include "error.hpp"
#include "ffmpeg/piece_timing.hpp"

namespace zn::ffmpeg {

// Written into every piece's metadata ("comment"). A cached file without it was
// made under another layout and is built again.
inline constexpr std::string_view kPieceMark = "zentrik piece 3";

struct SourceLayout {
    bool has_video = false;
    bool has_sound = false;
    FrameRate base_rate{0, 1};     // the container's guess of the picture's base rate; 0/1 when unknown
    FrameRate average_rate{0, 1};  // the picture's average rate; 0/1 when unknown
};

// What the streams of a media file are. AppError::Ffmpeg when it cannot be opened or read.
Result<SourceLayout> read_source_layout(const std::filesystem::path& path);

// The rate pieces cut from a source of this layout are made at.
inline FrameRate piece_frame_rate(const SourceLayout& layout) {
    return piece_frame_rate(layout.base_rate, layout.average_rate);
}

// The length in seconds of a piece this program wrote (its picture's length).
// AppError::Ffmpeg when the file is missing, cannot be read, lacks a picture or
// sound, or does not carry the piece mark.
Result<double> read_piece_length(const std::filesystem::path& path);

// The length in seconds of the first sound stream as it decodes: the encoder's
// priming and padding left out (an MP3's container length counts them).
// AppError::Ffmpeg when the file cannot be read or holds no decodable sound.
Result<double> read_sound_length(const std::filesystem::path& path);

// Seconds from the earliest packet's start to the latest packet's end over all
// streams (edit lists applied; an AAC priming frame before 0 counts): how far
// a player moves on when it lays the file after another one. AppError::Ffmpeg
// when it cannot be read or holds no packet.
Result<double> read_media_span(const std::filesystem::path& path);

}  // namespace zn::ffmpeg
