/*
 * Builds ffmpeg argument vectors for the media operations without running them. Most lists start
 * with "-y" and their inputs; with_tail then appends the shared encoder groups (MP3, H.264
 * picture, AAC) in the order given and puts the output path last.
 */
#include "ffmpeg/op_args.hpp"

#include <cmath>

#include <fmt/format.h>

#include "ffmpeg/filter_escape.hpp"
#include "ffmpeg/number_text.hpp"

namespace zn::ffmpeg {

namespace {

// The quality group that several lists share.
const Args kQuality = {"-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p"};

// The output goes last because ffmpeg applies the options before an output path to that output.
Args with_tail(Args head, std::initializer_list<Args> tails, const Path& output) {
    for (const auto& t : tails) append(head, t);
    head.push_back(output.string());
    return head;
}

}  // namespace

void append(Args& to, const Args& more) { to.insert(to.end(), more.begin(), more.end()); }

Args mp3_tail() { return {"-c:a", "libmp3lame", "-b:a", "128k", "-ar", "32000", "-ac", "1"}; }

Args picture_tail() {
    Args a = {"-c:v", "libx264"};
    append(a, kQuality);
    return a;
}

Args aac_tail() { return {"-c:a", "aac", "-b:a", "192k"}; }

Args cut_video_no_audio_args(const Path& source, const Path& output, double start, double duration) {
    // "-ss" before "-i" seeks the input, while "-t" after it limits the written length; "-an"
    // drops the sound, and make_zero shifts the timestamps to start at zero.
    return {"-y", "-ss", seconds_text(start), "-i", source.string(), "-t", seconds_text(duration), "-an",
            "-c:v", "libx264", "-preset", "ultrafast", "-crf", "18", "-pix_fmt", "yuv420p",
            "-avoid_negative_ts", "make_zero", output.string()};
}

Args speed_video_with_silence_args(const Path& input, const Path& output, double speed,
                                   const std::optional<Path>& subtitle) {
    // The timestamps scale by 1/speed: a speed of 2 gives "setpts=0.5*PTS", half the length.
    std::string filter = fmt::format("setpts={}*PTS", plain_decimal(1.0 / speed));
    if (subtitle) filter += ",ass=" + escape_filter_path(*subtitle);
    // The silent lavfi source never ends, so "-shortest" stops the output when the picture ends.
    return with_tail({"-y", "-i", input.string(), "-f", "lavfi", "-i",
                      "anullsrc=channel_layout=stereo:sample_rate=44100", "-filter:v", filter, "-map", "0:v:0", "-map",
                      "1:a:0", "-shortest"},
                     {picture_tail(), aac_tail()}, output);
}

Args cut_clip_args(const Path& source, const Path& output, double start, double duration, bool denoise,
                   const std::optional<Path>& subtitle) {
    Args a = {"-y", "-ss", seconds_text(start), "-i", source.string(), "-t", seconds_text(duration)};
    // The denoise chain goes to the sound through -af, and the subtitles to the picture through
    // -vf.
    if (denoise) append(a, {"-af", std::string(kDenoiseFilter)});
    if (subtitle) append(a, {"-vf", "ass=" + escape_filter_path(*subtitle)});
    return with_tail(std::move(a), {picture_tail(), aac_tail(), {"-avoid_negative_ts", "make_zero"}}, output);
}

Args fade_audio_args(const Path& input, const Path& output, double clip_seconds, double fade_seconds) {
    // A fade longer than a third of the clip would overlap the other one.
    double d = fade_seconds;
    // A NaN fade also falls back to a third. Example: a 6 s clip with a 3 s fade gives d=2 and
    // s=4, so it fades in over 0–2 s and out over 4–6 s.
    if (std::isnan(d) || d > clip_seconds / 3) d = clip_seconds / 3;
    double s = clip_seconds - d;
    std::string filter = fmt::format("afade=t=in:d={0}:curve=tri,afade=t=out:st={1}:d={0}:curve=tri",
                                     plain_decimal(d), plain_decimal(s));
    // Only the picture codec is named (copy); the sound takes ffmpeg's default encoder for the
    // output.
    return {"-y", "-i", input.string(), "-af", filter, "-c:v", "copy", output.string()};
}

Args silence_mp3_args(double seconds, const Path& output) {
    return with_tail(
        {"-y", "-f", "lavfi", "-i", "anullsrc=sample_rate=32000:channel_layout=mono:duration=" + fixed3(seconds)},
        {mp3_tail()}, output);
}

Args mix_audio_window_args(const Path& voice, const Path& background, const Path& output, double start,
                           double duration, bool denoise) {
    // Both sounds become 32 kHz mono before amix; normalize=0 keeps each at full level, and
    // duration=longest runs until the longer input ends.
    std::string mix = fmt::format(
        "[0:a]aformat=sample_rates=32000:channel_layouts=mono[a0];"
        "[1:a]{}aformat=sample_rates=32000:channel_layouts=mono[a1];"
        "[a0][a1]amix=inputs=2:duration=longest:normalize=0[a]",
        denoise ? std::string(kDenoiseFilter) + "," : std::string());
    // The "-ss"/"-t" between the two "-i" belong to the background input only, so the voice is
    // read whole.
    return with_tail({"-y", "-i", voice.string(), "-ss", seconds_text(start), "-t", seconds_text(duration), "-i",
                      background.string(), "-filter_complex", mix, "-map", "[a]"},
                     {mp3_tail()}, output);
}

Args copy_single_args(const Path& input, const Path& output) {
    // "-map_metadata -1" drops the input's global tags.
    return {"-y", "-i", input.string(), "-c", "copy", "-map_metadata", "-1", output.string()};
}

Args concat_copy_args(const Path& list, const Path& output) {
    // The pieces' marks and tags stay out of the joined file.
    return {"-y", "-f", "concat", "-safe", "0", "-i", list.string(), "-c", "copy", "-map_metadata", "-1",
            output.string()};
}

Args concat_video_reencode_args(const Path& list, const Path& output) {
    return with_tail({"-y", "-f", "concat", "-safe", "0", "-i", list.string()}, {picture_tail(), aac_tail()}, output);
}

Args concat_audio_args(const Path& list, const Path& output) {
    return with_tail({"-y", "-f", "concat", "-safe", "0", "-i", list.string()}, {mp3_tail()}, output);
}

Args exact_seek_copy_args(const Path& source, const Path& output) {
    // The "?" makes the sound mapping optional, so a source without sound still copies.
    return {"-y", "-i", source.string(), "-map", "0:v:0", "-map", "0:a:0?", "-c", "copy", "-f", "matroska",
            output.string()};
}

}  // namespace zn::ffmpeg
