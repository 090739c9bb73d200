#include "ffmpeg/piece_args.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ffmpeg/filter_escape.hpp"
#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/number_text.hpp"

namespace zn::ffmpeg {

namespace {

double seconds_of(std::int64_t samples) { return static_cast<double>(samples) / static_cast<double>(kJoinSampleRate); }

// Source seconds a piece reads, counted from its start.
double source_span(const PieceCut& p, FrameRate rate) {
    double pictures = static_cast<double>(p.timing.pictures + 1) / rate.value() * p.speed;
    return std::max(pictures, p.timing.seconds);
}

std::string cut_picture_chain(const PieceCut& p, double from, FrameRate rate) {
    return picture_chain(from, from + source_span(p, rate), p.speed, p.timing.pictures, rate, p.subtitle);
}

std::string sound_chain(const PieceCut& p, double from, bool denoise) {
    const std::int64_t heard = p.timing.heard_samples;
    const double len = seconds_of(heard);
    double fade = std::min(kPieceFadeSeconds, len / 3);
    // The source's sound from the moment the priming frame ends.
    double begin = from + seconds_of(kAacFrameSamples);
    std::string chain = fmt::format("atrim=start={}:end={},asetpts=PTS-STARTPTS,", plain_decimal(begin),
                                    plain_decimal(begin + len + 0.05));
    if (denoise) chain += denoise_in_step() + ",";
    chain += fmt::format("{},apad=whole_len={},atrim=end_sample={},afade=t=in:d={}:curve=tri,"
                         "afade=t=out:st={}:d={}:curve=tri,{}",
                         kJoinSound, heard, heard, plain_decimal(fade), plain_decimal(len - fade), plain_decimal(fade),
                         sound_tail(p.timing));
    return chain;
}

std::string silence_chain(const PieceCut& p) {
    return fmt::format("anullsrc=r=44100:cl=stereo,{},atrim=end_sample={},{}", kJoinSound, p.timing.sound_samples,
                       kAfterPriming);
}

double earliest_start(const BatchCut& batch) {
    double seek = batch.pieces.empty() ? 0.0 : batch.pieces.front().start;
    for (const auto& p : batch.pieces) seek = std::min(seek, p.start);
    return std::max(seek, 0.0);
}

}  // namespace

std::string denoise_in_step() {
    return fmt::format("{},atrim=start={},asetpts=PTS-STARTPTS", kDenoiseFilter, plain_decimal(kDenoiseDelaySeconds));
}

std::string sound_tail(const PieceTiming& timing) {
    return fmt::format("apad=whole_len={},{}", timing.sound_samples, kAfterPriming);
}

std::string picture_chain(double from, double until, double speed, std::int64_t pictures, FrameRate rate,
                          const std::optional<Path>& subtitle) {
    std::string retime = speed == 1.0 ? fmt::format("setpts=PTS-{}/TB", plain_decimal(from))
                                      : fmt::format("setpts=(PTS-{}/TB)/{}", plain_decimal(from), plain_decimal(speed));
    std::string chain = fmt::format("trim=start={}:end={},{},fps=fps={}:start_time=0,tpad=stop_mode=clone:stop={},"
                                    "trim=end_frame={}",
                                    plain_decimal(from), plain_decimal(until), retime, rate.text(), pictures, pictures);
    if (subtitle) chain += ",ass=" + escape_filter_path(*subtitle);
    return chain;
}

Args piece_output_args(const std::string& label, int encoder_threads, const Path& output) {
    Args out = {"-map", fmt::format("[v{}]", label), "-map", fmt::format("[a{}]", label)};
    Args pic = picture_tail();
    out.insert(out.end(), pic.begin(), pic.end());
    if (encoder_threads > 0) out.insert(out.end(), {"-threads:v", std::to_string(encoder_threads)});
    // Every output of a run keeps its encoder until the run ends: threads split
    // each picture (no frames held per thread) and the look-ahead is short.
    out.insert(out.end(), {"-x264-params", std::string(kPieceEncoderParams)});
    Args sound = aac_tail();
    out.insert(out.end(), sound.begin(), sound.end());
    out.insert(out.end(), {"-metadata", "comment=" + std::string(kPieceMark), output.string()});
    return out;
}

std::string batch_filter_graph(const BatchCut& batch, double seek) {
    std::vector<std::size_t> with_sound;
    for (std::size_t i = 0; i < batch.pieces.size(); ++i)
        if (batch.source_has_sound && batch.pieces[i].keep_sound) with_sound.push_back(i);

    std::string graph = fmt::format("[0:v]split={}", batch.pieces.size());
    for (std::size_t i = 0; i < batch.pieces.size(); ++i) graph += fmt::format("[pv{}]", i);
    if (!with_sound.empty()) {
        graph += fmt::format(";[0:a]asplit={}", with_sound.size());
        for (auto i : with_sound) graph += fmt::format("[pa{}]", i);
    }
    for (std::size_t i = 0; i < batch.pieces.size(); ++i) {
        const PieceCut& p = batch.pieces[i];
        const double from = p.start - seek;
        graph += fmt::format(";[pv{0}]{1}[v{0}]", i, cut_picture_chain(p, from, batch.rate));
        bool sound = std::find(with_sound.begin(), with_sound.end(), i) != with_sound.end();
        if (sound) graph += fmt::format(";[pa{0}]{1}[a{0}]", i, sound_chain(p, from, p.denoise));
        else graph += fmt::format(";{1}[a{0}]", i, silence_chain(p));
    }
    return graph;
}

Args batch_cut_args(const BatchCut& batch) {
    const double seek = earliest_start(batch);
    double until = seek;
    for (const auto& p : batch.pieces) until = std::max(until, p.start + source_span(p, batch.rate));
    Args a = {"-y", "-ss", seconds_text(seek), "-t", seconds_text(until - seek + 0.1), "-i", batch.source.string(),
              "-filter_complex", batch_filter_graph(batch, seek)};
    for (std::size_t i = 0; i < batch.pieces.size(); ++i) {
        Args out = piece_output_args(std::to_string(i), batch.encoder_threads, batch.pieces[i].output);
        a.insert(a.end(), out.begin(), out.end());
    }
    return a;
}

}  // namespace zn::ffmpeg
