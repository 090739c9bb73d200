#pragma once
// What the in-process writers share: an output file whose streams copy the
// parameters of streams read elsewhere, packets passed through unchanged.
#include <filesystem>
#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "core/error.hpp"

namespace zn::ffmpeg {

struct OutputCloser {
    void operator()(AVFormatContext* ctx) const {
        if (ctx->pb) avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

// A file of `format` (a muxer's name) opened for writing, without streams yet.
Result<Output> open_output(const std::filesystem::path& path, const char* format);

// An MP4 file opened for writing with one stream per entry of `like`, in that
// order, each with that stream's parameters and time base. The header is not
// written yet, so the caller can still set what the muxer reads from it.
Result<Output> open_copy_output(const std::filesystem::path& path, const std::vector<const AVStream*>& like);

// The library's failure `rc` while doing `what`, as our error.
AppError av_error(const std::string& what, int rc);

// A failure `rc` writing `path`: a full disk (or quota) is the disk-full text
// naming its folder with the cause after it, anything else "写入 {path} 失败: {reason}".
AppError write_error(const std::filesystem::path& path, int rc);

}  // namespace zn::ffmpeg
