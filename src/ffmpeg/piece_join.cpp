/*
 * Joins pieces in-process by stream copy. A Joiner opens the output lazily from the first piece's
 * streams. Each add then copies one piece's packets, with their timestamps moved to a Cursor of
 * the pictures and sound frames laid so far, and finish writes the trailer. sound_frames_taken
 * replays the same per-piece arithmetic without any files. join_piece_streams deletes the output
 * on failure, and join_rendered_pieces falls back to join_pieces unless the disk is full or
 * nothing was given.
 */
#include "ffmpeg/piece_join.hpp"

#include <algorithm>

#include "ffmpeg/av_input.hpp"
#include "ffmpeg/av_output.hpp"
#include "fs/disk_space.hpp"
#include "logging/log.hpp"
#include "text/utf8.hpp"

namespace zn::ffmpeg {

namespace fs = std::filesystem;

namespace {

// Of a piece that ends after `pictures` pictures of the join, laid after
// `sound` sound frames: the frames that bring the sound nearest to the picture's end.
std::int64_t sound_frames_to_take(std::int64_t pictures, std::int64_t sound, PieceFrames piece, FrameRate rate) {
    // The frames that bring the running sound end nearest the running picture end, less those
    // already laid, kept between 0 and what the piece holds. For example, at 30/1 a first
    // 30-picture piece holding 44 frames gets round(44100/1024) = 43, minus 0 laid, so 43 are
    // taken.
    return std::clamp<std::int64_t>(sound_frames_at(pictures, rate) - sound, 0, piece.sound_frames);
}

Status av_failed(const std::string& what, int rc) { return fail(av_error(what, rc)); }

// Where the next piece's picture and sound start in the output, and what is laid so far.
struct Cursor {
    std::int64_t pictures = 0;
    std::int64_t sound_frames = 0;
};

class Joiner {
public:
    Joiner(FrameRate rate, const fs::path& output) : rate_(rate), path_(output) {}

    Status add(const fs::path& piece) {
        Input in = ZN_TRY(open_input(piece, false));
        const AVStream* v = first_stream(in.get(), AVMEDIA_TYPE_VIDEO);
        const AVStream* a = first_stream(in.get(), AVMEDIA_TYPE_AUDIO);
        if (!v || !a || v->nb_frames <= 0 || a->nb_frames <= 0)
            return fail(AppError::Ffmpeg(text::path_to_text(piece) + " 缺少画面或声音"));
        // The output is opened only here, on the first piece, so its two streams take their
        // parameters from that piece's streams.
        if (!out_) ZN_CHECK(open_output(v, a));
        const PieceFrames frames{v->nb_frames, a->nb_frames};
        const std::int64_t take = sound_frames_to_take(at_.pictures + frames.pictures, at_.sound_frames, frames, rate_);
        ZN_CHECK(copy_packets(in.get(), v, a, take));
        // The cursor moves only after the whole piece is copied, by its pictures and by the sound
        // frames actually taken, not by those it holds.
        at_.pictures += frames.pictures;
        at_.sound_frames += take;
        return {};
    }

    Status finish() {
        if (!out_) return fail(AppError::Invalid("没有视频片段可拼接"));
        int rc = av_write_trailer(out_.get());
        out_.reset();
        if (rc < 0) return fail(write_error(path_, rc));
        return {};
    }

private:
    Status open_output(const AVStream* v, const AVStream* a) {
        out_ = ZN_TRY(open_copy_output(path_, {v, a}));
        // Both rates are set to the join's rate rather than left as the first piece's.
        out_->streams[0]->avg_frame_rate = out_->streams[0]->r_frame_rate = AVRational{int(rate_.num), int(rate_.den)};
        if (int rc = avformat_write_header(out_.get(), nullptr); rc < 0)
            return fail(write_error(path_, rc));
        return {};
    }

    // The piece's packets in file order: every picture moved to the pictures so
    // far, the first `take` sound frames moved to the sound so far.
    Status copy_packets(AVFormatContext* in, const AVStream* v, const AVStream* a, std::int64_t take) {
        AVStream* ov = out_->streams[0];
        AVStream* oa = out_->streams[1];
        // Where this piece begins in each output stream. The pictures so far are turned into
        // seconds at the rate (60 pictures at 30/1 is 2 s), and the sound frames so far into
        // samples at 44100 Hz, 1024 per frame.
        const std::int64_t v_shift = av_rescale_q(at_.pictures, AVRational{int(rate_.den), int(rate_.num)}, ov->time_base);
        const std::int64_t a_shift =
            av_rescale_q(at_.sound_frames * kAacFrameSamples, AVRational{1, int(kJoinSampleRate)}, oa->time_base);
        const std::int64_t v_start = v->start_time == AV_NOPTS_VALUE ? 0 : v->start_time;
        const std::int64_t a_start = a->start_time == AV_NOPTS_VALUE ? 0 : a->start_time;
        Packet pkt(av_packet_alloc());
        if (!pkt) return fail(AppError::Ffmpeg("内存不足"));
        std::int64_t sound = 0;
        int read = 0;
        while ((read = av_read_frame(in, pkt.get())) >= 0) {
            const bool picture = pkt->stream_index == v->index;
            // Each sound packet counts as one frame; packets past the first `take` are dropped,
            // along with those of any other stream.
            const bool heard = pkt->stream_index == a->index && sound < take;
            if (!picture && !heard) {
                av_packet_unref(pkt.get());
                continue;
            }
            sound += heard;
            const AVStream* from = picture ? v : a;
            AVStream* to = picture ? ov : oa;
            const std::int64_t start = picture ? v_start : a_start;
            // Timestamps are made relative to the piece's own stream start, then rescaled, then
            // shifted to the cursor.
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= start;
            if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= start;
            av_packet_rescale_ts(pkt.get(), from->time_base, to->time_base);
            const std::int64_t shift = picture ? v_shift : a_shift;
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += shift;
            if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += shift;
            pkt->stream_index = to->index;
            pkt->pos = -1;
            int rc = av_interleaved_write_frame(out_.get(), pkt.get());
            if (rc < 0) return fail(write_error(path_, rc));
        }
        // The loop also ends on a read error; only end of file counts as success.
        if (read != AVERROR_EOF) return av_failed("读取片段失败", read);
        return {};
    }

    FrameRate rate_;
    fs::path path_;
    Output out_;
    Cursor at_;
};

}  // namespace

std::vector<std::int64_t> sound_frames_taken(const std::vector<PieceFrames>& pieces, FrameRate rate) {
    std::vector<std::int64_t> taken;
    std::int64_t pictures = 0, sound = 0;
    for (const auto& p : pieces) {
        pictures += p.pictures;
        const std::int64_t k = sound_frames_to_take(pictures, sound, p, rate);
        sound += k;
        taken.push_back(k);
    }
    return taken;
}

Status join_piece_streams(const std::vector<fs::path>& pieces, FrameRate rate, const fs::path& output) {
    if (pieces.empty()) return fail(AppError::Invalid("没有视频片段可拼接"));
    Joiner joiner(rate, output);
    Status done;
    for (const auto& piece : pieces)
        if (!(done = joiner.add(piece))) break;
    if (done) done = joiner.finish();
    if (!done) {
        std::error_code ec;
        // The partial output is removed; an error from the removal is ignored, so the first
        // failure is what is returned.
        fs::remove(output, ec);
    }
    return done;
}

Status join_rendered_pieces(const std::vector<JoinPiece>& pieces, FrameRate rate, const fs::path& output) {
    std::vector<fs::path> paths;
    for (const auto& p : pieces) paths.push_back(p.path);
    Status joined = join_piece_streams(paths, rate, output);
    // A full disk would only fill up again, in the concat run and its re-encoding.
    if (joined || pieces.empty() || zn::fs::is_disk_full(joined.error())) return joined;
    logging::warn("zentrik_lib::ffmpeg", "片段直接拼接失败，改用 concat", {{"error", app_error_text(joined.error())}});
    return join_pieces(pieces, output);
}

}  // namespace zn::ffmpeg
