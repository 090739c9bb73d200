#pragma once
// Reading media files in-process (libavformat, libavcodec), where a child
// process per file costs too much: the layout of a source before its pieces
// are cut, the length of a cached piece, and the exact length of a sound.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/error.hpp"
#include "ffmpeg/piece_timing.hpp"

struct AVFormatContext;

namespace zn::ffmpeg {

// Written into every piece's metadata ("comment"). A cached file without it was
// made under another layout and is built again.
inline constexpr std::string_view kPieceMark = "zentrik piece 3";

struct SourceLayout {
    bool has_video = false;
    bool has_sound = false;
    // A seek lands exactly where asked: the container carries an index (MP4/MOV,
    // Matroska). In others (MPEG-TS, FLV, ...) ffmpeg finds a moment by guessing
    // and lands on a later key picture, or seconds off.
    bool seeks_exactly = false;
    FrameRate base_rate{0, 1};     // the container's guess of the picture's base rate; 0/1 when unknown
    FrameRate average_rate{0, 1};  // the picture's average rate; 0/1 when unknown
};

// Whether a container of this libavformat name ("mov,mp4,m4a,3gp,3g2,mj2",
// "matroska,webm", "mpegts", "flv", ...) seeks exactly.
bool container_seeks_exactly(std::string_view format_name);

// What the streams of a media file are. AppError::Ffmpeg when it cannot be opened or read.
Result<SourceLayout> read_source_layout(const std::filesystem::path& path);
// The same of a file already opened with its streams read.
SourceLayout source_layout_of(const AVFormatContext& ctx);

// The rate pieces cut from a source of this layout are made at.
inline FrameRate piece_frame_rate(const SourceLayout& layout) {
    return piece_frame_rate(layout.base_rate, layout.average_rate);
}

// The length in seconds of a piece this program wrote (its picture's length).
// AppError::Ffmpeg "<path> <why>" when the file is missing, cannot be read, does
// not carry the piece mark, or is not whole: a picture and a sound stream, each
// holding frames, the picture as long as the sound within kPieceStreamSlack and
// one picture.
Result<double> read_piece_length(const std::filesystem::path& path);
// The same, its error only saying why ("缺少画面", ...).
Result<double> measure_piece(const std::filesystem::path& path);
inline constexpr double kPieceStreamSlack = 0.1;

// The lengths of a finished video's first picture and sound streams (0 for a
// stream it lacks or that holds no frame), from its header.
struct OutputStreams {
    double picture_seconds = 0.0;
    double sound_seconds = 0.0;
    std::int64_t pictures = 0;
};
Result<OutputStreams> read_output_streams(const std::filesystem::path& path);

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
