/*
 * Opens media files for reading with the library's log silenced, converts library error codes to
 * text, and finds the first real stream of a given kind.
 */
#include "ffmpeg/av_input.hpp"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "text/utf8.hpp"

namespace zn::ffmpeg {

std::string av_reason(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

Result<Input> open_input(const std::filesystem::path& path, bool read_streams) {
    // The library's own log would go to standard error; failures come back as values.
    static std::once_flag quiet;
    // The log level is process-wide, so it is set once even when files are opened from several
    // threads.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (rc < 0) return fail(AppError::Ffmpeg("无法读取 " + text::path_to_text(path) + ": " + av_reason(rc)));
    // Ownership moves to ctx before the stream read, so a failure there still closes the file.
    Input ctx(raw);
    if (read_streams && (rc = avformat_find_stream_info(ctx.get(), nullptr)) < 0)
        return fail(AppError::Ffmpeg("无法读取 " + text::path_to_text(path) + ": " + av_reason(rc)));
    return ctx;
}

const AVStream* first_stream(const AVFormatContext* ctx, AVMediaType type) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (ctx->streams[i]->codecpar->codec_type == type && !(ctx->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return ctx->streams[i];
    return nullptr;
}

}  // namespace zn::ffmpeg
