#include "ffmpeg/media_reader.hpp"

#include <memory>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include "text/utf8.hpp"

namespace zn::ffmpeg {

namespace {

struct InputCloser {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

std::string reason(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

Result<Input> open_input(const std::filesystem::path& path, bool read_streams) {
    // The library's own log would go to standard error; failures come back as values.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (rc < 0) return fail(AppError::Ffmpeg("无法读取 " + text::path_to_text(path) + ": " + reason(rc)));
    Input ctx(raw);
    if (read_streams && (rc = avformat_find_stream_info(ctx.get(), nullptr)) < 0)
        return fail(AppError::Ffmpeg("无法读取 " + text::path_to_text(path) + ": " + reason(rc)));
    return ctx;
}

const AVStream* first_stream(const AVFormatContext* ctx, AVMediaType type) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (ctx->streams[i]->codecpar->codec_type == type && !(ctx->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return ctx->streams[i];
    return nullptr;
}

FrameRate rate_of(AVRational r) { return FrameRate{r.num, r.den}; }

}  // namespace

Result<SourceLayout> read_source_layout(const std::filesystem::path& path) {
    Input ctx = ZN_TRY(open_input(path, true));
    SourceLayout layout;
    const AVStream* video = first_stream(ctx.get(), AVMEDIA_TYPE_VIDEO);
    layout.has_video = video != nullptr;
    layout.has_sound = first_stream(ctx.get(), AVMEDIA_TYPE_AUDIO) != nullptr;
    if (video) {
        layout.base_rate = rate_of(video->r_frame_rate);
        layout.average_rate = rate_of(video->avg_frame_rate);
    }
    return layout;
}

Result<double> read_piece_length(const std::filesystem::path& path) {
    Input ctx = ZN_TRY(open_input(path, false));
    auto not_a_piece = [&](const char* why) {
        return fail(AppError::Ffmpeg(text::path_to_text(path) + " " + why));
    };
    const AVDictionaryEntry* mark = av_dict_get(ctx->metadata, "comment", nullptr, 0);
    if (!mark || std::string_view(mark->value) != kPieceMark) return not_a_piece("不是本程序的片段");
    const AVStream* sound = first_stream(ctx.get(), AVMEDIA_TYPE_AUDIO);
    if (!first_stream(ctx.get(), AVMEDIA_TYPE_VIDEO) || !sound) return not_a_piece("缺少画面或声音");
    if (sound->duration <= 0) return not_a_piece("没有时长");
    return static_cast<double>(sound->duration) * av_q2d(sound->time_base);
}

}  // namespace zn::ffmpeg
