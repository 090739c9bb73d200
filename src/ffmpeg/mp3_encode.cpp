/*
 * Converts the first sound stream of a file to an MP3 at 32 kHz, mono and 128 kbit/s, all
 * in-process. Decoded frames pass through a filter graph into libmp3lame: an optional caller
 * filter first, then conversion to that rate, one channel and a sample format the encoder takes.
 * Writer puts each encoded packet into the output. The chain needs the decoder's format and the
 * encoder's formats, and the encoder takes its sample format from the configured chain. At the end
 * the decoder, the filter source and the encoder are flushed in that order before the trailer is
 * written.
 */
#include "ffmpeg/mp3_encode.hpp"

#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <fmt/format.h>

#include "ffmpeg/av_input.hpp"
#include "ffmpeg/av_output.hpp"
#include "text/utf8.hpp"

namespace zn::ffmpeg {

namespace {

constexpr int kRate = 32000;
constexpr std::int64_t kBitRate = 128000;

using CodecContext = std::unique_ptr<AVCodecContext, Freer<avcodec_free_context>>;
using Graph = std::unique_ptr<AVFilterGraph, Freer<avfilter_graph_free>>;
using Frame = std::unique_ptr<AVFrame, Freer<av_frame_free>>;
using InOut = std::unique_ptr<AVFilterInOut, Freer<avfilter_inout_free>>;

// Decoded sound through the filters and the format the encoder takes.
struct Chain {
    // The graph owns its filters; source and sink point into it and are valid only while it lives.
    Graph graph;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
};

Result<CodecContext> open_decoder(const AVStream* stream, const std::filesystem::path& input) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return fail(AppError::Ffmpeg("无法解码 " + text::path_to_text(input) + " 的声音"));
    CodecContext dec(avcodec_alloc_context3(codec));
    if (!dec) return fail(AppError::Ffmpeg("内存不足"));
    int rc = avcodec_parameters_to_context(dec.get(), stream->codecpar);
    if (rc < 0) return fail(av_error("读取声音参数失败", rc));
    // Tells the decoder the time base of the packets it will be given.
    dec->pkt_timebase = stream->time_base;
    dec->thread_count = 1;
    if ((rc = avcodec_open2(dec.get(), codec, nullptr)) < 0) return fail(av_error("无法打开声音解码器", rc));
    // A layout with unspecified order is replaced by the default layout for its channel count (two
    // channels become stereo), so the abuffer arguments below name a standard layout.
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int channels = dec->ch_layout.nb_channels;
        av_channel_layout_uninit(&dec->ch_layout);
        av_channel_layout_default(&dec->ch_layout, channels);
    }
    return dec;
}

// abuffer → `filter` → 32 kHz mono in one of the encoder's sample formats → abuffersink.
Result<Chain> build_chain(const AVCodecContext* dec, const AVCodec* encoder, std::string_view filter) {
    Chain c;
    c.graph.reset(avfilter_graph_alloc());
    if (!c.graph) return fail(AppError::Ffmpeg("内存不足"));
    // A few seconds of sound: threads would cost more than they save, with several conversions at once.
    c.graph->nb_threads = 1;
    char layout[64] = {};
    av_channel_layout_describe(&dec->ch_layout, layout, sizeof layout);
    // A time base of 1/sample rate matches the sample-count timestamps that drain_decoder gives
    // each frame. At 44,100 Hz planar float stereo this reads
    // "time_base=1/44100:sample_rate=44100:sample_fmt=fltp:channel_layout=stereo".
    const std::string source_args =
        fmt::format("time_base=1/{0}:sample_rate={0}:sample_fmt={1}:channel_layout={2}", dec->sample_rate,
                    av_get_sample_fmt_name(dec->sample_fmt), layout);
    int rc = avfilter_graph_create_filter(&c.source, avfilter_get_by_name("abuffer"), "in", source_args.c_str(),
                                          nullptr, c.graph.get());
    if (rc < 0) return fail(av_error("声音滤镜创建失败", rc));
    if ((rc = avfilter_graph_create_filter(&c.sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                           c.graph.get())) < 0)
        return fail(av_error("声音滤镜创建失败", rc));

    std::string formats;
    // The encoder's sample formats, joined with "|" as aformat takes them; the list ends at
    // AV_SAMPLE_FMT_NONE.
    for (const AVSampleFormat* f = encoder->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        formats += (formats.empty() ? "" : "|") + std::string(av_get_sample_fmt_name(*f));
    // The caller's filter runs on the decoded sound before the conversion: "volume=2" gives
    // "volume=2,aresample=32000,aformat=sample_fmts=…:sample_rates=32000:channel_layouts=mono",
    // while an empty filter starts the chain at aresample.
    const std::string chain =
        fmt::format("{}{}aresample={},aformat=sample_fmts={}:sample_rates={}:channel_layouts=mono", filter,
                    filter.empty() ? "" : ",", kRate, formats, kRate);

    InOut outputs(avfilter_inout_alloc());
    InOut inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) return fail(AppError::Ffmpeg("内存不足"));
    // These are the chain's open ends: its first input attaches to the source's output labelled
    // "in", and its last output to the sink labelled "out".
    outputs->name = av_strdup("in");
    outputs->filter_ctx = c.source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = c.sink;
    // avfilter_graph_parse_ptr takes the lists by pointer and may change or consume them, so they
    // leave the unique_ptrs and whatever remains is freed right after.
    AVFilterInOut* open_in = inputs.release();
    AVFilterInOut* open_out = outputs.release();
    rc = avfilter_graph_parse_ptr(c.graph.get(), chain.c_str(), &open_in, &open_out, nullptr);
    avfilter_inout_free(&open_in);
    avfilter_inout_free(&open_out);
    if (rc < 0) return fail(av_error("声音滤镜无效: " + chain, rc));
    // Configuring negotiates the formats; only after this does the sink report the format that
    // open_encoder gives the encoder.
    if ((rc = avfilter_graph_config(c.graph.get(), nullptr)) < 0) return fail(av_error("声音滤镜无效: " + chain, rc));
    return c;
}

Result<CodecContext> open_encoder(const AVCodec* codec, const Chain& chain) {
    CodecContext enc(avcodec_alloc_context3(codec));
    if (!enc) return fail(AppError::Ffmpeg("内存不足"));
    // The encoder takes the sample format the configured sink settled on, so filtered frames need
    // no further conversion.
    enc->sample_fmt = static_cast<AVSampleFormat>(av_buffersink_get_format(chain.sink));
    enc->sample_rate = kRate;
    enc->bit_rate = kBitRate;
    enc->time_base = {1, kRate};
    av_channel_layout_default(&enc->ch_layout, 1);
    if (int rc = avcodec_open2(enc.get(), codec, nullptr); rc < 0) return fail(av_error("无法打开 MP3 编码器", rc));
    // For an encoder with a fixed frame size, the sink is told to hand out frames of
    // enc->frame_size samples.
    if (!(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
        av_buffersink_set_frame_size(chain.sink, static_cast<unsigned>(enc->frame_size));
    return enc;
}

// The encoder's packets, written as they come; `frame` null drains it.
class Writer {
public:
    // path_ keeps a reference to the caller's path, which must outlive the Writer.
    Writer(AVCodecContext* enc, AVFormatContext* out, const std::filesystem::path& path)
        : enc_(enc), out_(out), path_(path), packet_(av_packet_alloc()) {}

    Status encode(AVFrame* frame) {
        if (frame) {
            // Timestamps count samples in the 1/32000 time base: a first frame of n samples gets 0
            // and the next gets n.
            frame->pts = next_pts_;
            next_pts_ += frame->nb_samples;
        }
        // A null frame switches the encoder to draining, after which it returns AVERROR_EOF once
        // it is empty.
        int rc = avcodec_send_frame(enc_, frame);
        if (rc < 0) return fail(av_error("MP3 编码失败", rc));
        while ((rc = avcodec_receive_packet(enc_, packet_.get())) >= 0) {
            // Packets are rescaled because writing the header may give the stream a time base
            // other than the encoder's.
            av_packet_rescale_ts(packet_.get(), enc_->time_base, out_->streams[0]->time_base);
            packet_->stream_index = 0;
            if ((rc = av_interleaved_write_frame(out_, packet_.get())) < 0) return fail(write_error(path_, rc));
        }
        // EAGAIN means the encoder wants more input and EOF means draining is done; anything else
        // is a failure.
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) return fail(av_error("MP3 编码失败", rc));
        return {};
    }

private:
    AVCodecContext* enc_;
    AVFormatContext* out_;
    const std::filesystem::path& path_;
    Packet packet_;
    std::int64_t next_pts_ = 0;
};

// Everything the filters have ready, encoded; at the end (after the source's end) the rest.
Status pull_filtered(const Chain& chain, AVFrame* frame, Writer& writer) {
    int rc;
    while ((rc = av_buffersink_get_frame(chain.sink, frame)) >= 0) {
        Status wrote = writer.encode(frame);
        // The frame is released before the status is checked, so it is empty for the next call
        // even when encoding failed.
        av_frame_unref(frame);
        ZN_CHECK(wrote);
    }
    // EAGAIN means the graph needs more input; EOF means the source was closed and everything has
    // come out.
    if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) return fail(av_error("声音滤镜失败", rc));
    return {};
}

}  // namespace

Status encode_mp3(const std::filesystem::path& input, const std::filesystem::path& output, std::string_view filter) {
    Input in = ZN_TRY(open_input(input, true));
    const AVStream* stream = first_stream(in.get(), AVMEDIA_TYPE_AUDIO);
    if (!stream) return fail(AppError::Ffmpeg(text::path_to_text(input) + " 没有声音"));
    CodecContext dec = ZN_TRY(open_decoder(stream, input));
    const AVCodec* lame = avcodec_find_encoder_by_name("libmp3lame");
    if (!lame) return fail(AppError::Ffmpeg("缺少 MP3 编码器 libmp3lame"));
    Chain chain = ZN_TRY(build_chain(dec.get(), lame, filter));
    CodecContext enc = ZN_TRY(open_encoder(lame, chain));

    Output out = ZN_TRY(open_output(output, "mp3"));
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    if (!st) return fail(AppError::Ffmpeg("内存不足"));
    int rc = avcodec_parameters_from_context(st->codecpar, enc.get());
    if (rc < 0) return fail(av_error("MP3 参数失败", rc));
    // A time base hint for the muxer; Writer rescales to whatever time base the stream ends up
    // with.
    st->time_base = enc->time_base;
    if ((rc = avformat_write_header(out.get(), nullptr)) < 0) return fail(write_error(output, rc));

    Writer writer(enc.get(), out.get(), output);
    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    Frame filtered(av_frame_alloc());
    if (!packet || !frame || !filtered) return fail(AppError::Ffmpeg("内存不足"));
    std::int64_t next_in = 0;
    // Decoded frames into the filters, numbered by their samples: the sound is taken as one stretch.
    auto drain_decoder = [&]() -> Status {
        int got;
        while ((got = avcodec_receive_frame(dec.get(), frame.get())) >= 0) {
            // The decoder's timestamps are replaced by a running sample count, so gaps or jumps in
            // the source create neither silence nor drops.
            frame->pts = next_in;
            next_in += frame->nb_samples;
            if ((got = av_buffersrc_add_frame(chain.source, frame.get())) < 0) return fail(av_error("声音滤镜失败", got));
            // The filters are emptied after each frame, so little sound waits in the graph.
            ZN_CHECK(pull_filtered(chain, filtered.get(), writer));
        }
        // Damaged data reported while receiving is passed over, like a damaged packet.
        if (got != AVERROR(EAGAIN) && got != AVERROR_EOF && got != AVERROR_INVALIDDATA)
            return fail(av_error("声音解码失败", got));
        return {};
    };
    while ((rc = av_read_frame(in.get(), packet.get())) >= 0) {
        const bool sound = packet->stream_index == stream->index;
        // Packets of other streams count as sent, so they are only released.
        rc = sound ? avcodec_send_packet(dec.get(), packet.get()) : 0;
        av_packet_unref(packet.get());
        // A damaged packet is passed over, as an ffmpeg run does.
        if (rc < 0 && rc != AVERROR_INVALIDDATA) return fail(av_error("声音解码失败", rc));
        if (sound) ZN_CHECK(drain_decoder());
    }
    // rc here is the result of av_read_frame: only the end of file finishes reading normally.
    if (rc != AVERROR_EOF) return fail(av_error("无法读取 " + text::path_to_text(input), rc));
    // A null packet starts draining the decoder; its result is not checked, and drain_decoder then
    // takes the remaining frames.
    avcodec_send_packet(dec.get(), nullptr);
    ZN_CHECK(drain_decoder());
    // A null frame closes the source, letting the filters hand out the sound they still hold.
    if ((rc = av_buffersrc_add_frame(chain.source, nullptr)) < 0) return fail(av_error("声音滤镜失败", rc));
    ZN_CHECK(pull_filtered(chain, filtered.get(), writer));
    // Drains the encoder of the packets it still holds, after the last filtered frame has gone in.
    ZN_CHECK(writer.encode(nullptr));
    if ((rc = av_write_trailer(out.get())) < 0) return fail(write_error(output, rc));
    // Closing writes what is still buffered, so its failure is reported too.
    if ((rc = avio_closep(&out->pb)) < 0) return fail(write_error(output, rc));
    return {};
}

}  // namespace zn::ffmpeg
