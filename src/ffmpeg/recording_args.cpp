/*
 * Builds the ffmpeg argument vectors for the re-recorded render without running anything: a cut of
 * the recording to MP3, a picture padded by cloning its last frame, ASS subtitles burnt in, and
 * picture muxed with voice. The two mux builders share mux_head, which puts the picture at input 0
 * and the voice at input 1, and mux_tail, which adds the encoder, the mapping, the length limit
 * and the output, always last.
 */
#include "ffmpeg/recording_args.hpp"

#include "ffmpeg/filter_escape.hpp"
#include "ffmpeg/number_text.hpp"

namespace zn::ffmpeg {

namespace {

// Encoder settings shared by the padding and mux runs: x264 at CRF 18 with yuv420p pixels.
const Args kFastPicture = {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "18", "-pix_fmt", "yuv420p"};

Args mux_head(const Path& picture, const Path& voice) {
    return {"-y", "-i", picture.string(), "-i", voice.string()};
}

Args mux_tail(const Path& output, const std::optional<double>& limit, bool shortest) {
    Args a = kFastPicture;
    append(a, aac_tail());
    // Takes input 0's first picture stream and input 1's first sound stream, which matches the
    // order set by mux_head.
    append(a, {"-map", "0:v:0", "-map", "1:a:0"});
    // A known limit wins over -shortest, so a padded picture is cut at the voice's length and not
    // at whichever stream ends first.
    if (limit) append(a, {"-t", seconds_text(*limit)});
    else if (shortest) a.push_back("-shortest");
    a.push_back(output.string());
    return a;
}

}  // namespace

Args cut_recording_args(const Path& recording, const Path& output, double start, double length) {
    // -ss before -i seeks the input, and -t after it caps how much is read from that point.
    Args a = {"-y", "-ss", seconds_text(start), "-i", recording.string(), "-t", seconds_text(length)};
    append(a, mp3_tail());
    a.push_back(output.string());
    return a;
}

Args pad_picture_args(const Path& input, const Path& output, double pad_seconds) {
    Args a = {"-y", "-i", input.string(), "-vf", "tpad=stop_mode=clone:stop_duration=" + plain_decimal(pad_seconds)};
    append(a, kFastPicture);
    append(a, {"-an", output.string()});
    return a;
}

Args burn_subtitles_args(const Path& input, const Path& ass, const Path& output, bool keep_sound) {
    Args a = {"-y", "-i", input.string(), "-vf", "ass=" + escape_filter_path(ass)};
    append(a, picture_tail());
    if (keep_sound) append(a, {"-c:a", "copy"});
    else a.push_back("-an");
    a.push_back(output.string());
    return a;
}

Args mux_voice_args(const Path& picture, const Path& voice, const Path& output,
                    const std::optional<double>& voice_seconds) {
    Args a = mux_head(picture, voice);
    // Pads the picture 0.5 s past the voice so that it outlasts the voice; mux_tail's -t then cuts
    // at voice_seconds. A 12.3 s voice clones the last picture for 12.8 s.
    if (voice_seconds)
        append(a, {"-vf", "tpad=stop_mode=clone:stop_duration=" + plain_decimal(*voice_seconds + 0.5) +
                              ":start_duration=0"});
    append(a, mux_tail(output, voice_seconds, false));
    return a;
}

Args mux_voice_plain_args(const Path& picture, const Path& voice, const Path& output,
                          const std::optional<double>& voice_seconds) {
    Args a = mux_head(picture, voice);
    append(a, mux_tail(output, voice_seconds, true));
    return a;
}

}  // namespace zn::ffmpeg
