/*
 * Reads media files through libavformat and libavcodec without starting a tool. read_source_layout
 * opens a file with its streams read and reports which streams it has, whether its container seeks
 * exactly, and the picture's rates. read_piece_length and measure_piece check a cached piece's
 * mark and header lengths. read_output_streams reports a finished file's header lengths,
 * read_sound_length decodes a whole sound stream and counts its samples, and read_media_span scans
 * every packet for the earliest start and latest end. Each call opens the file anew.
 */
#include "ffmpeg/media_reader.hpp"

#include <cmath>
#include <memory>

extern "C" {
#include <libavutil/dict.h>
}

#include "ffmpeg/av_input.hpp"
#include "text/utf8.hpp"

namespace zn::ffmpeg {

namespace {

FrameRate rate_of(AVRational r) { return FrameRate{r.num, r.den}; }

// A stream's length from the header, 0 when it holds no frame (or its length is unknown).
double stream_seconds(const AVStream* st) {
    // A header that counts no frames or gives no positive duration yields 0. For example, a
    // duration of 90000 in time base 1/30000 is 3 seconds.
    if (!st || st->nb_frames <= 0 || st->duration <= 0) return 0.0;
    return static_cast<double>(st->duration) * av_q2d(st->time_base);
}

}  // namespace

Result<SourceLayout> read_source_layout(const std::filesystem::path& path) {
    Input ctx = ZN_TRY(open_input(path, true));
    return source_layout_of(*ctx);
}

SourceLayout source_layout_of(const AVFormatContext& ctx) {
    SourceLayout layout;
    const AVStream* video = first_stream(&ctx, AVMEDIA_TYPE_VIDEO);
    layout.has_video = video != nullptr;
    layout.has_sound = first_stream(&ctx, AVMEDIA_TYPE_AUDIO) != nullptr;
    layout.seeks_exactly = container_seeks_exactly(ctx.iformat->name);
    // Without a picture stream both rates stay 0/1.
    if (video) {
        layout.base_rate = rate_of(video->r_frame_rate);
        layout.average_rate = rate_of(video->avg_frame_rate);
    }
    return layout;
}

bool container_seeks_exactly(std::string_view format_name) {
    // These are prefix tests: "mov," matches the whole MP4/MOV family name, and "matroska" also
    // matches "matroska,webm".
    return format_name.starts_with("mov,") || format_name.starts_with("matroska");
}

namespace {

// A piece's length; its failures say why, after the path when `named`.
Result<double> piece_length(const std::filesystem::path& path, bool named) {
    // Opened without reading the streams, so every length below comes from the header values.
    Input ctx = ZN_TRY(open_input(path, false));
    auto not_a_piece = [&](const char* why) {
        return fail(AppError::Ffmpeg(named ? text::path_to_text(path) + " " + why : std::string(why)));
    };
    const AVDictionaryEntry* mark = av_dict_get(ctx->metadata, "comment", nullptr, 0);
    // The comment tag must equal kPieceMark exactly; a file without it, or with any other value,
    // is refused.
    if (!mark || std::string_view(mark->value) != kPieceMark) return not_a_piece("不是本程序的片段");
    const AVStream* picture = first_stream(ctx.get(), AVMEDIA_TYPE_VIDEO);
    const AVStream* sound = first_stream(ctx.get(), AVMEDIA_TYPE_AUDIO);
    // MP4/MOV headers count each stream's frames: a stream can be there and hold none.
    const double picture_seconds = stream_seconds(picture);
    // The picture is checked first, so a file lacking both streams reports 缺少画面.
    if (picture_seconds <= 0.0) return not_a_piece("缺少画面");
    // The sound stream must exist and its header must count frames before its duration is looked
    // at.
    if (!sound || sound->nb_frames <= 0) return not_a_piece("缺少声音");
    const double sound_seconds = stream_seconds(sound);
    if (sound_seconds <= 0.0) return not_a_piece("没有时长");
    // The sound's whole AAC frames may reach a little past the last picture.
    const double slack = kPieceStreamSlack + picture_seconds / static_cast<double>(picture->nb_frames);
    if (std::abs(picture_seconds - sound_seconds) > slack) return not_a_piece("画面与声音长度不符");
    // The picture's length is the answer; the sound only has to agree with it.
    return picture_seconds;
}

}  // namespace

Result<double> measure_piece(const std::filesystem::path& path) { return piece_length(path, false); }

Result<double> read_piece_length(const std::filesystem::path& path) { return piece_length(path, true); }

Result<OutputStreams> read_output_streams(const std::filesystem::path& path) {
    Input ctx = ZN_TRY(open_input(path, false));
    const AVStream* picture = first_stream(ctx.get(), AVMEDIA_TYPE_VIDEO);
    // pictures is the header's frame count of the first picture stream, and 0 when there is none.
    return OutputStreams{stream_seconds(picture), stream_seconds(first_stream(ctx.get(), AVMEDIA_TYPE_AUDIO)),
                         picture ? picture->nb_frames : 0};
}

Result<double> read_sound_length(const std::filesystem::path& path) {
    Input ctx = ZN_TRY(open_input(path, true));
    auto unreadable = [&](const std::string& why) {
        return fail(AppError::Ffmpeg("无法读取 " + text::path_to_text(path) + " 的声音: " + why));
    };
    // The stream used is the sound stream libavformat ranks best, which need not be the first one
    // listed.
    const int index = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return unreadable("没有声音");
    const AVCodecParameters* par = ctx->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return unreadable("没有解码器");
    std::unique_ptr<AVCodecContext, Freer<avcodec_free_context>> dec(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, Freer<av_packet_free>> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, Freer<av_frame_free>> frame(av_frame_alloc());
    if (!dec || !packet || !frame) return unreadable("内存不足");
    int rc = avcodec_parameters_to_context(dec.get(), par);
    if (rc >= 0) rc = avcodec_open2(dec.get(), codec, nullptr);
    // rc carries the first failing step, so a failed parameter copy is reported without trying to
    // open the decoder.
    if (rc < 0) return unreadable(av_reason(rc));

    // Decoding drops the priming and padding the container marks for skipping.
    std::int64_t samples = 0;
    int rate = 0;
    // Takes every frame the decoder has ready; the rate kept is that of the last decoded frame.
    auto drain = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            samples += frame->nb_samples;
            rate = frame->sample_rate;
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(ctx.get(), packet.get()) >= 0) {
        // A damaged packet is skipped, as a player would.
        if (packet->stream_index == index && avcodec_send_packet(dec.get(), packet.get()) >= 0) drain();
        av_packet_unref(packet.get());
    }
    // A null packet puts the decoder into draining, so the frames it still holds are counted.
    if (avcodec_send_packet(dec.get(), nullptr) >= 0) drain();
    if (samples <= 0 || rate <= 0) return unreadable("没有可解码的声音");
    // Example: 1,411,200 samples at 44,100 Hz give 32.0 seconds.
    return static_cast<double>(samples) / static_cast<double>(rate);
}

Result<double> read_media_span(const std::filesystem::path& path) {
    Input ctx = ZN_TRY(open_input(path, true));  // packet durations need the streams read
    std::unique_ptr<AVPacket, Freer<av_packet_free>> packet(av_packet_alloc());
    if (!packet) return fail(AppError::Ffmpeg("内存不足"));
    bool any = false;
    double start = 0.0, end = 0.0;
    while (av_read_frame(ctx.get(), packet.get()) >= 0) {
        const AVStream* st = ctx->streams[packet->stream_index];
        // The presentation time is preferred and the decoding time used when it is missing; a
        // packet with neither is left out of the span.
        std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (at != AV_NOPTS_VALUE) {
            const double tb = av_q2d(st->time_base);
            const double from = static_cast<double>(at) * tb;
            // A negative packet duration counts as 0. An AAC priming packet at -1024 in 1/44100
            // ends at 0, so the span starts about 0.023 s before zero.
            const double until = static_cast<double>(at + std::max<std::int64_t>(packet->duration, 0)) * tb;
            start = any ? std::min(start, from) : from;
            // The first timed packet sets both ends; later packets can only widen them.
            end = any ? std::max(end, until) : until;
            any = true;
        }
        av_packet_unref(packet.get());
    }
    if (!any) return fail(AppError::Ffmpeg("无法读取 " + text::path_to_text(path) + ": 没有数据"));
    return end - start;
}

}  // namespace zn::ffmpeg
