/*
 * Reads a media file's duration, picture size and frame rate in-process through libavformat, and
 * asks ffprobe only when that read fails. video_info_of turns an opened context into a VideoInfo.
 * read_video_info and read_source_facts each open the file once, and remembered_source_facts
 * caches read_source_facts per path in a StampedMemo. source_video_facts checks that the path
 * exists, is a regular file and has a nonzero picture size before it answers.
 */
#include "ffmpeg/video_facts.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

extern "C" {
#include <libavutil/display.h>
}

#include "ffmpeg/av_input.hpp"
#include "fs/stamped_memo.hpp"
#include "text/utf8.hpp"

namespace zn::ffmpeg {

namespace {

// The turn players apply: the display matrix first, else the older "rotate" tag.
double stream_rotation(const AVStream* stream) {
    // The display matrix is side data of nine 32-bit values, and av_display_rotation_get reads the
    // angle from it.
    if (const auto* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
        return av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // The tag's text goes through json_f64, so a trimmed numeric text gives its value and any
    // other text gives 0.
    if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0))
        return json_f64(nlohmann::json(std::string(tag->value)));
    return 0.0;
}

VideoInfo video_info_of(const AVFormatContext& ctx, const std::filesystem::path& path) {
    VideoInfo info;
    info.path = text::path_to_text(path);
    // ctx.duration is in AV_TIME_BASE units, so 12500000 gives 12.5 s. An unknown duration stays
    // 0.
    if (ctx.duration != AV_NOPTS_VALUE) info.duration = static_cast<double>(ctx.duration) / AV_TIME_BASE;
    // The first picture stream, a cover picture included, as ffprobe lists them.
    for (unsigned i = 0; i < ctx.nb_streams; ++i) {
        const AVStream* stream = ctx.streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // Negative sizes clamp to 0 before the unsigned cast.
        info.width = static_cast<std::uint32_t>(std::max(stream->codecpar->width, 0));
        info.height = static_cast<std::uint32_t>(std::max(stream->codecpar->height, 0));
        // A 90 or 270 degree turn reports the sides as they are displayed: a 1920x1080 stream
        // turned by 90 degrees gives 1080x1920.
        if (quarter_turn(stream_rotation(stream))) std::swap(info.width, info.height);
        // The rate is formatted as "num/den" so that frame_rate_from_text applies its rules,
        // including 30.0 for a zero denominator.
        info.fps = frame_rate_from_text(fmt::format("{}/{}", stream->r_frame_rate.num, stream->r_frame_rate.den));
        break;
    }
    return info;
}

}  // namespace

Result<VideoInfo> read_video_info(const std::filesystem::path& path) {
    Input ctx = ZN_TRY(open_input(path, true));
    return video_info_of(*ctx, path);
}

Result<SourceFacts> read_source_facts(const std::filesystem::path& path) {
    Input ctx = ZN_TRY(open_input(path, true));
    return SourceFacts{video_info_of(*ctx, path), source_layout_of(*ctx)};
}

Result<SourceFacts> remembered_source_facts(const std::filesystem::path& path) {
    static auto* memo = new zn::fs::StampedMemo<SourceFacts>;  // never destroyed: a detached session may still ask at exit
    return memo->get(path, read_source_facts);
}

Result<VideoInfo> video_facts(const std::filesystem::path& path) {
    // Only a failed read falls back to ffprobe; a file that reads with zero duration is answered
    // as read.
    if (auto read = read_video_info(path)) return read;
    return probe_video(path);
}

Result<double> media_duration(const std::filesystem::path& path) {
    // Unlike video_facts, a read whose duration is 0 also falls back to probe_duration.
    if (auto read = read_video_info(path); read && read->duration > 0.0) return read->duration;
    return probe_duration(path);
}

Result<VideoInfo> source_video_facts(const std::filesystem::path& path) {
    const std::string shown = text::path_to_text(path);
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return fail(AppError::NotFound("视频不存在: " + shown));
    if (!std::filesystem::is_regular_file(status)) return fail(AppError::Invalid("不是视频文件: " + shown));
    auto info = video_facts(path);
    // A zero width or height, which an audio-only file gives, counts as not a video. A failed
    // probe becomes the same Invalid error, and its own text is dropped.
    if (!info || info->width == 0 || info->height == 0) return fail(AppError::Invalid("不是视频文件: " + shown));
    return info;
}

}  // namespace zn::ffmpeg
