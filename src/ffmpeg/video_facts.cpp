#include "ffmpeg/video_facts.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

extern "C" {
#include <libavutil/display.h>
}

#include "ffmpeg/av_input.hpp"
#include "text/utf8.hpp"

namespace zn::ffmpeg {

namespace {

// The turn players apply: the display matrix first, else the older "rotate" tag.
double stream_rotation(const AVStream* stream) {
    if (const auto* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
        return av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0))
        return json_f64(nlohmann::json(std::string(tag->value)));
    return 0.0;
}

}  // namespace

Result<VideoInfo> read_video_info(const std::filesystem::path& path) {
    Input ctx = ZN_TRY(open_input(path, true));
    VideoInfo info;
    info.path = text::path_to_text(path);
    if (ctx->duration != AV_NOPTS_VALUE) info.duration = static_cast<double>(ctx->duration) / AV_TIME_BASE;
    // The first picture stream, a cover picture included, as ffprobe lists them.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* stream = ctx->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        info.width = static_cast<std::uint32_t>(std::max(stream->codecpar->width, 0));
        info.height = static_cast<std::uint32_t>(std::max(stream->codecpar->height, 0));
        if (quarter_turn(stream_rotation(stream))) std::swap(info.width, info.height);
        info.fps = frame_rate_from_text(fmt::format("{}/{}", stream->r_frame_rate.num, stream->r_frame_rate.den));
        break;
    }
    return info;
}

}  // namespace zn::ffmpeg
