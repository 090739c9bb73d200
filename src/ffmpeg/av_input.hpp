#pragma once
// What the in-process readers and the joiner share: an opened input file, the
// library objects freed by their own functions, and the first stream of a kind.
#include <filesystem>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "core/error.hpp"

namespace zn::ffmpeg {

struct InputCloser {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// Frees a library object through its free function, which takes the pointer's address.
template <auto Free>
struct Freer {
    template <class T>
    void operator()(T* p) const { Free(&p); }
};
using Packet = std::unique_ptr<AVPacket, Freer<av_packet_free>>;

// The library's error text of a code.
std::string av_reason(int code);

// The file opened for reading (its streams read as well when asked); the
// library's own log stays quiet. AppError::Ffmpeg when it cannot be read.
Result<Input> open_input(const std::filesystem::path& path, bool read_streams);

// The first stream of the type that is not a cover picture; null when none.
const AVStream* first_stream(const AVFormatContext* ctx, AVMediaType type);

}  // namespace zn::ffmpeg
