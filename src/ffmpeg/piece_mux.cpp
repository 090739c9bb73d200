/*
 * Puts a piece's picture part and sound part into one file. Each part is opened and its first
 * stream of the kind is checked. The output copies both streams, and the two parts are read side
 * by side, always writing the pending packet with the earlier decode time. Timestamps are only
 * made relative to each part's stream start and rescaled, with no other shift.
 */
#include "ffmpeg/piece_mux.hpp"

#include "ffmpeg/av_input.hpp"
#include "ffmpeg/av_output.hpp"
#include "ffmpeg/media_reader.hpp"

namespace zn::ffmpeg {

namespace fs = std::filesystem;

namespace {

struct Part {
    Input file;
    const AVStream* stream = nullptr;
};

Result<Part> open_part(const fs::path& path, AVMediaType type, const char* lacking) {
    std::error_code ec;
    // A missing file and a file without frames give the same lacking-text error.
    if (!fs::exists(path, ec)) return fail(AppError::Ffmpeg(lacking));
    Part part{ZN_TRY(open_input(path, false)), nullptr};
    part.stream = first_stream(part.file.get(), type);
    if (!part.stream || part.stream->nb_frames <= 0) return fail(AppError::Ffmpeg(lacking));
    return part;
}

// The next packet of `part` moved to output stream `to`; false at its end.
Result<bool> next_packet(Part& part, AVPacket* pkt, const AVStream* to) {
    for (;;) {
        int rc = av_read_frame(part.file.get(), pkt);
        if (rc == AVERROR_EOF) return false;
        if (rc < 0) return fail(av_error("读取片段失败", rc));
        // Packets of any other stream in the part are discarded.
        if (pkt->stream_index != part.stream->index) {
            av_packet_unref(pkt);
            continue;
        }
        // The split shifts a part's timestamps so that none is negative; a
        // piece's first picture is shown at 0, as its encoder made it.
        const std::int64_t start = part.stream->start_time == AV_NOPTS_VALUE ? 0 : part.stream->start_time;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= start;
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= start;
        av_packet_rescale_ts(pkt, part.stream->time_base, to->time_base);
        pkt->stream_index = to->index;
        pkt->pos = -1;
        return true;
    }
}

}  // namespace

Status mux_piece(const PieceParts& parts, const fs::path& output) {
    Part picture = ZN_TRY(open_part(parts.picture, AVMEDIA_TYPE_VIDEO, "缺少画面"));
    Part sound = ZN_TRY(open_part(parts.sound, AVMEDIA_TYPE_AUDIO, "缺少声音"));

    Output out = ZN_TRY(open_copy_output(output, {picture.stream, sound.stream}));
    out->streams[0]->avg_frame_rate = picture.stream->avg_frame_rate;
    out->streams[0]->r_frame_rate = picture.stream->r_frame_rate;
    // The comment tag carries kPieceMark, which marks the file as one of ours.
    av_dict_set(&out->metadata, "comment", std::string(kPieceMark).c_str(), 0);
    if (int rc = avformat_write_header(out.get(), nullptr); rc < 0) return fail(write_error(output, rc));

    // Both parts read side by side, the earlier packet written first.
    Part* sides[2] = {&picture, &sound};
    Packet pending[2] = {Packet(av_packet_alloc()), Packet(av_packet_alloc())};
    bool has[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        if (!pending[i]) return fail(AppError::Ffmpeg("内存不足"));
        has[i] = ZN_TRY(next_packet(*sides[i], pending[i].get(), out->streams[i]));
    }
    while (has[0] || has[1]) {
        // The side to write next: whichever still holds a packet, or, when both do, the sound only
        // if its dts is strictly earlier, so ties go to the picture.
        int i = !has[0] ? 1 : !has[1] ? 0
                : av_compare_ts(pending[1]->dts, out->streams[1]->time_base, pending[0]->dts,
                                out->streams[0]->time_base) < 0;
        if (int rc = av_interleaved_write_frame(out.get(), pending[i].get()); rc < 0) return fail(write_error(output, rc));
        // The written slot is refilled from the same side; reaching that side's end clears its
        // flag, and the loop runs until both sides are exhausted.
        has[i] = ZN_TRY(next_packet(*sides[i], pending[i].get(), out->streams[i]));
    }
    if (int rc = av_write_trailer(out.get()); rc < 0) return fail(write_error(output, rc));
    return {};
}

}  // namespace zn::ffmpeg
