/*
 * Builds the two ffmpeg runs that cut many pieces from one stretch of a source, which is decoded
 * once in each run. The picture run splits the picture into one chain per piece, concatenates the
 * chains and lets the segment muxer write numbered parts, each cut at a piece's first picture. The
 * sound run gives each piece its own chain, or silence, and writes each to its own AAC file.
 * batch_cut_args derives the shared seek, the length and both graphs, and stretch_runs assembles
 * the lists. Piece i owns chain i, output i and part i.
 */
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
    // A sped-up piece reads speed times more source. Example: 49 pictures at 25 fps and speed 2
    // gives 50/25*2 = 4 s; the result is the larger of this and timing.seconds.
    double pictures = static_cast<double>(p.timing.pictures + 1) / rate.value() * p.speed;
    return std::max(pictures, p.timing.seconds);
}

std::string cut_picture_chain(const PieceCut& p, double from, FrameRate rate) {
    return picture_chain(from, from + source_span(p, rate), p.speed, p.timing.pictures, rate);
}

std::string sound_chain(const PieceCut& p, double from, bool denoise) {
    const std::int64_t heard = p.timing.heard_samples;
    const double len = seconds_of(heard);
    // Capping each fade at a third of the heard length keeps the fade-in and fade-out apart.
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
    // anullsrc is endless, so end_sample fixes the piece's length.
    return fmt::format("anullsrc=r=44100:cl=stereo,{},atrim=end_sample={},{}", kJoinSound, p.timing.sound_samples,
                       kAfterPriming);
}

}  // namespace

std::string denoise_in_step() {
    // The denoiser's first kDenoiseDelaySeconds are dropped and the timestamps restart at zero.
    return fmt::format("{},atrim=start={},asetpts=PTS-STARTPTS", kDenoiseFilter, plain_decimal(kDenoiseDelaySeconds));
}

std::string sound_tail(const PieceTiming& timing) {
    return fmt::format("apad=whole_len={},{}", timing.sound_samples, kAfterPriming);
}

std::string picture_chain(double from, double until, double speed, std::int64_t pictures, FrameRate rate) {
    // PTS-from/TB moves `from` to time zero. Example: from 2.5 at speed 2 gives
    // "setpts=(PTS-2.5/TB)/2".
    std::string retime = speed == 1.0 ? fmt::format("setpts=PTS-{}/TB", plain_decimal(from))
                                      : fmt::format("setpts=(PTS-{}/TB)/{}", plain_decimal(from), plain_decimal(speed));
    // fps resamples to the rate from zero; tpad clones the last picture so short input still
    // reaches `pictures`, and end_frame cuts to exactly that many.
    return fmt::format("trim=start={}:end={},{},fps=fps={}:start_time=0,tpad=stop_mode=clone:stop={},trim=end_frame={}",
                       plain_decimal(from), plain_decimal(until), retime, rate.text(), pictures, pictures);
}

std::string split_pictures(const std::vector<std::string>& chains) {
    std::string graph = fmt::format("[0:v]split={}", chains.size());
    for (std::size_t i = 0; i < chains.size(); ++i) graph += fmt::format("[pv{}]", i);
    // Example with two chains: "[0:v]split=2[pv0][pv1];[pv0]c0[v0];[pv1]c1[v1]".
    for (std::size_t i = 0; i < chains.size(); ++i) graph += fmt::format(";[pv{0}]{1}[v{0}]", i, chains[i]);
    return graph;
}

std::string split_sound(const std::vector<std::size_t>& pieces) {
    // With no piece having sound, there is no split, and the caller's graph starts without ";".
    if (pieces.empty()) return {};
    std::string graph = fmt::format("[0:a]asplit={}", pieces.size());
    // The labels use the pieces' own indices, so pieces {0,2} give "[pa0][pa2]".
    for (auto i : pieces) graph += fmt::format("[pa{}]", i);
    return graph;
}

namespace {

// The run's picture parts are numbered files after this: the first output's name and "_pictures_".
Path picture_part_prefix(const std::vector<Path>& outputs) {
    const Path& first = outputs.front();
    // Example: out/a.mp4 gives the prefix out/a_pictures_.
    return first.parent_path() / (first.stem().string() + "_pictures_");
}

}  // namespace

PieceParts piece_parts(const std::vector<Path>& outputs, std::size_t k) {
    const Path& own = outputs[k];
    // Three digits match the segment muxer's %03d, so k=4 is a_pictures_004.mp4.
    return {picture_part_prefix(outputs).string() + fmt::format("{:03}.mp4", k),
            own.parent_path() / (own.stem().string() + "_sound.mp4")};
}

namespace {

Args stretch_input(double seek, double length, const Path& source, int decoder_threads) {
    Args a = {"-y", "-ss", seconds_text(seek), "-t", seconds_text(length)};
    // The thread count precedes "-i", so it applies to decoding that input.
    if (decoder_threads > 0) a.insert(a.end(), {"-threads", std::to_string(decoder_threads)});
    a.insert(a.end(), {"-i", source.string()});
    return a;
}

// The picture parts' file names as the segment muxer numbers them; a '%' of the
// folder or name is written twice so that it is not read as a number.
std::string picture_part_pattern(const std::vector<Path>& outputs) {
    std::string pattern;
    for (char c : picture_part_prefix(outputs).string()) pattern += c == '%' ? std::string("%%") : std::string(1, c);
    return pattern + "%03d.mp4";
}

Args pictures_output_args(const std::string& graph, const RunPictures& pieces, FrameRate rate, int encoder_threads,
                          std::optional<RunSubtitle>& subtitle) {
    // Piece k begins at the picture after all those before it, on a key picture.
    std::vector<std::int64_t> firsts = {0};
    // Example: pieces of 10, 20 and 5 pictures give firsts 0, 10, 30, 35; the loop uses only 10
    // and 30, giving keys "eq(n,10)+eq(n,30)" and splits "10,30".
    for (const auto& t : pieces.timings) firsts.push_back(firsts.back() + t.pictures);
    std::string keys, splits;
    for (std::size_t i = 1; i + 1 < firsts.size(); ++i) {
        keys += fmt::format("{}eq(n,{})", keys.empty() ? "" : "+", firsts[i]);
        splits += fmt::format("{}{}", splits.empty() ? "" : ",", firsts[i]);
    }

    // Every piece's pictures one after the other, numbered anew in whole pictures at the rate.
    std::string joined = graph + ";";
    for (std::size_t i = 0; i < pieces.timings.size(); ++i) joined += fmt::format("[v{}]", i);
    // The time base is the rate's fraction inverted, and setpts=N stamps each picture with its
    // index.
    joined += fmt::format("concat=n={}:v=1:a=0,settb={}/{},setpts=N", pieces.timings.size(), rate.den, rate.num);
    // `subtitle` is an out value, reset so that a run with no subtitles reports none.
    subtitle.reset();
    if (std::any_of(pieces.subtitles.begin(), pieces.subtitles.end(), [](const auto& s) { return s.has_value(); })) {
        const Path& first = pieces.outputs.front();
        // The joined subtitle file is named after the first output, with "_subtitles.ass"; it
        // carries each piece's first picture and the rate.
        subtitle = RunSubtitle{first.parent_path() / (first.stem().string() + "_subtitles.ass"), pieces.subtitles,
                               firsts, rate};
        joined += ",ass=" + escape_filter_path(subtitle->file);
    }
    joined += "[pictures]";

    Args a = {"-filter_complex", joined, "-map", "[pictures]"};
    append(a, picture_tail());
    if (encoder_threads > 0) a.insert(a.end(), {"-threads:v", std::to_string(encoder_threads)});
    // Only with two or more pieces: a key picture is forced at each piece's first picture, and the
    // segments split there.
    if (!keys.empty()) a.insert(a.end(), {"-force_key_frames", "expr:" + keys, "-segment_frames", splits});
    // "-reset_timestamps 1" starts each part's timestamps at zero.
    a.insert(a.end(), {"-f", "segment", "-segment_format", "mp4", "-reset_timestamps", "1",
                       picture_part_pattern(pieces.outputs)});
    return a;
}

Args sounds_output_args(const std::string& graph, const std::vector<Path>& outputs) {
    Args a = {"-filter_complex", graph};
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // Each "-map" and AAC group precede their own output path, so piece i's sound goes only to
        // its "_sound.mp4".
        a.insert(a.end(), {"-map", fmt::format("[a{}]", i)});
        append(a, aac_tail());
        a.push_back(piece_parts(outputs, i).sound.string());
    }
    return a;
}

}  // namespace

PieceRunArgs stretch_runs(const RunStretch& s) {
    PieceRunArgs run;
    // The source's decoder of the picture run takes the encoder's threads: each thread holds pictures.
    run.pictures = stretch_input(s.seek, s.length, s.source, s.encoder_threads);
    append(run.pictures, pictures_output_args(s.picture_graph, s.pieces, s.rate, s.encoder_threads, run.subtitle));
    // 0 threads adds no option, so ffmpeg's default decoding applies.
    run.sounds = stretch_input(s.seek, s.length, s.source, 0);
    // The extra inputs come after the source, so the source stays input 0, the one the graphs
    // read.
    append(run.sounds, s.sound_inputs);
    append(run.sounds, sounds_output_args(s.sound_graph, s.pieces.outputs));
    return run;
}

std::string batch_picture_graph(const BatchCut& batch, double seek) {
    std::vector<std::string> chains;
    // The input is seeked to `seek`, so each piece starts at its offset within the stretch.
    for (const auto& p : batch.pieces) chains.push_back(cut_picture_chain(p, p.start - seek, batch.rate));
    return split_pictures(chains);
}

std::string batch_sound_graph(const BatchCut& batch, double seek) {
    std::vector<std::size_t> with_sound;
    for (std::size_t i = 0; i < batch.pieces.size(); ++i)
        if (batch.source_has_sound && batch.pieces[i].keep_sound) with_sound.push_back(i);
    std::string graph = split_sound(with_sound);
    for (std::size_t i = 0; i < batch.pieces.size(); ++i) {
        const PieceCut& p = batch.pieces[i];
        bool sound = std::find(with_sound.begin(), with_sound.end(), i) != with_sound.end();
        // ";" goes only between parts, so the graph never starts with one when there was no split.
        if (!graph.empty()) graph += ";";
        if (sound) graph += fmt::format("[pa{0}]{1}[a{0}]", i, sound_chain(p, p.start - seek, p.denoise));
        else graph += fmt::format("{1}[a{0}]", i, silence_chain(p));
    }
    return graph;
}

PieceRunArgs batch_cut_args(const BatchCut& batch) {
    // Every piece is read from the earliest start among them.
    RunStretch s{.source = batch.source, .seek = earliest_start(batch.pieces), .rate = batch.rate,
                 .encoder_threads = batch.encoder_threads};
    double until = s.seek;
    for (const auto& p : batch.pieces) {
        until = std::max(until, p.start + source_span(p, batch.rate));
        s.pieces.timings.push_back(p.timing);
        s.pieces.outputs.push_back(p.output);
        s.pieces.subtitles.push_back(p.subtitle);
    }
    // Example: pieces reading 5–9 s and 7–12 s give a seek of 5 and a length of 7.1, including the
    // 0.1 s margin.
    s.length = until - s.seek + 0.1;
    s.picture_graph = batch_picture_graph(batch, s.seek);
    s.sound_graph = batch_sound_graph(batch, s.seek);
    return stretch_runs(s);
}

}  // namespace zn::ffmpeg
