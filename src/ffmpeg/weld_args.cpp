/*
 * Builds the two ffmpeg runs that turn a batch of source spans into re-timed clips, each carrying
 * speech, the source's own sound or silence. weld_batch_args seeks once to the earliest piece
 * start and reads until the furthest clip end. It then hands each piece's timing, output and
 * subtitle, along with one picture graph and one sound graph, to stretch_runs. Both graphs measure
 * each piece as its start minus that shared seek. The sound graph numbers speech inputs from 1 in
 * piece order, which matches the order in which weld_batch_args adds their -i arguments.
 */
#include "ffmpeg/weld_args.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/number_text.hpp"
#include "ffmpeg/piece_args.hpp"

namespace zn::ffmpeg {

namespace {

// Seconds of one AAC frame at the join rate, that is, the frame's samples divided by the rate.
constexpr double kPrimingSeconds = static_cast<double>(kAacFrameSamples) / static_cast<double>(kJoinSampleRate);

// Source seconds a clip plays per second of its own.
double speed_of(const WeldCut& p) { return p.timing.seconds > 0.0 ? p.span / p.timing.seconds : 1.0; }

// Where the clip stops reading the source, counted like `from`: one picture past its span.
double read_until(const WeldCut& p, double from, FrameRate rate) {
    // Counts pictures+1 frames at the rate and scales them to source seconds by the speed. For
    // example, 50 pictures at 25 fps and speed 2 read 51/25*2 = 4.08 s. The max keeps at least the
    // span.
    double pictures = static_cast<double>(p.timing.pictures + 1) / rate.value() * speed_of(p);
    return from + std::max(p.span, pictures);
}

bool mixes(const WeldBatch& batch, const WeldCut& p) { return batch.source_has_sound && p.mix_source; }

}  // namespace

double weld_seconds(double sound_seconds, bool speech, bool mix, double span) {
    // Speech gains one priming frame so that it is heard after the frame ends; mixing source sound
    // stretches the clip to at least the span. For example, 3 s of speech over a mixed 4 s span
    // gives max(3 + priming, 4) = 4.
    double wanted = speech ? sound_seconds + kPrimingSeconds : sound_seconds;
    return mix ? std::max(wanted, span) : wanted;
}

std::string weld_picture_graph(const WeldBatch& batch, double seek) {
    std::vector<std::string> chains;
    for (const auto& p : batch.pieces) {
        // Offsets are relative to the seek, because input 0 is the source already seeked there.
        const double from = p.start - seek;
        chains.push_back(
            picture_chain(from, read_until(p, from, batch.rate), speed_of(p), p.timing.pictures, batch.rate));
    }
    return split_pictures(chains);
}

std::string weld_sound_graph(const WeldBatch& batch, double seek) {
    std::vector<std::size_t> mixed;
    for (std::size_t i = 0; i < batch.pieces.size(); ++i)
        if (mixes(batch, batch.pieces[i])) mixed.push_back(i);

    // Only the indices that mix source sound go to split_sound, and its chain, when there is one,
    // is separated from the per-piece chains by a semicolon.
    std::string graph = split_sound(mixed);
    if (!graph.empty()) graph += ";";
    // Input 0 is the source, so speech files start at 1 and the counter advances only for pieces
    // with speech.
    std::size_t next_input = 1;
    for (std::size_t i = 0; i < batch.pieces.size(); ++i) {
        const WeldCut& p = batch.pieces[i];
        const double from = p.start - seek;
        const bool mix = mixes(batch, p);
        if (p.speech) graph += fmt::format("[{}:a]{},asetpts=PTS-STARTPTS[s{}];", next_input++, kJoinSound, i);
        if (mix) {
            // The source's sound from the moment the priming frame ends, in step with the picture.
            const double begin = std::min(from + kPrimingSeconds, from + p.span);
            // The trim end is pushed out by kDenoiseDelaySeconds only when the denoise filter runs
            // first.
            const double delay = p.denoise_source ? kDenoiseDelaySeconds : 0.0;
            graph += fmt::format("[pa{}]atrim=start={}:end={},asetpts=PTS-STARTPTS,{}{}[b{}];", i, plain_decimal(begin),
                                 plain_decimal(from + p.span + delay),
                                 p.denoise_source ? denoise_in_step() + "," : std::string(), kJoinSound, i);
        }
        std::string sound;
        // With normalize=0 neither input is scaled down, and duration=longest lasts as long as the
        // longer input.
        if (p.speech && mix) sound = fmt::format("[s{0}][b{0}]amix=inputs=2:duration=longest:normalize=0,", i);
        else if (p.speech) sound = fmt::format("[s{}]", i);
        else if (mix) sound = fmt::format("[b{}]", i);
        else sound = fmt::format("anullsrc=r={}:cl=stereo,", kJoinSampleRate);
        // The heard samples after the priming frame, padded or cut, then silence to the covering frames.
        const std::int64_t n = p.timing.heard_samples;
        // apad then atrim to the same count gives exactly n samples, padding a shorter input and
        // cutting a longer one.
        graph += fmt::format("{}apad=whole_len={},atrim=end_sample={},{}[a{}]", sound, n, n, sound_tail(p.timing), i);
        // Semicolons separate the chains, and the last chain has none after it.
        if (i + 1 < batch.pieces.size()) graph += ";";
    }
    return graph;
}

PieceRunArgs weld_batch_args(const WeldBatch& batch) {
    RunStretch s{.source = batch.source, .seek = earliest_start(batch.pieces), .rate = batch.rate,
                 .encoder_threads = batch.encoder_threads};
    double until = s.seek;
    for (const auto& p : batch.pieces) {
        // until tracks the furthest read end in absolute source seconds across all pieces.
        until = std::max(until, s.seek + read_until(p, p.start - s.seek, batch.rate));
        s.pieces.timings.push_back(p.timing);
        s.pieces.outputs.push_back(p.output);
        s.pieces.subtitles.push_back(p.subtitle);
        if (p.speech) append(s.sound_inputs, {"-i", p.speech->string()});
    }
    // The read length runs from the seek to the furthest end, plus 0.1 s.
    s.length = until - s.seek + 0.1;
    s.picture_graph = weld_picture_graph(batch, s.seek);
    s.sound_graph = weld_sound_graph(batch, s.seek);
    return stretch_runs(s);
}

}  // namespace zn::ffmpeg
