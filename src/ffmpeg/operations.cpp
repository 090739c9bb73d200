/*
 * Thin wrappers that pair each argument builder with run_ffmpeg; the two conversions into the
 * intermediate MP3 go through encode_mp3 instead, one with the denoise chain and one without. Only
 * cut_video_no_audio checks its input before running.
 */
#include "ffmpeg/operations.hpp"

#include "ffmpeg/mp3_encode.hpp"
#include "ffmpeg/number_text.hpp"
#include "ffmpeg/op_args.hpp"
#include "ffmpeg/runner.hpp"

namespace zn::ffmpeg {

Status cut_video_no_audio(const Path& source, const Path& output, double start, double duration) {
    // Example: a duration of 0.004 is refused as "片段时长过短: 0.004s".
    if (duration < 0.01) return fail(AppError::Invalid("片段时长过短: " + fixed3(duration) + "s"));
    return run_ffmpeg(cut_video_no_audio_args(source, output, start, duration));
}

Status speed_video_with_silence(const Path& input, const Path& output, double speed,
                                const std::optional<Path>& subtitle) {
    return run_ffmpeg(speed_video_with_silence_args(input, output, speed, subtitle));
}

Status cut_clip(const Path& source, const Path& output, double start, double duration, bool denoise,
                const std::optional<Path>& subtitle) {
    return run_ffmpeg(cut_clip_args(source, output, start, duration, denoise, subtitle));
}

Status fade_audio(const Path& input, const Path& output, double clip_seconds, double fade_seconds) {
    return run_ffmpeg(fade_audio_args(input, output, clip_seconds, fade_seconds));
}

// This passes the same kDenoiseFilter string that the ffmpeg runs use, so the in-process path and
// the ffmpeg path denoise alike.
Status denoise_to_mp3(const Path& input, const Path& output) { return encode_mp3(input, output, kDenoiseFilter); }

Status silence_mp3(double seconds, const Path& output) { return run_ffmpeg(silence_mp3_args(seconds, output)); }

Status mix_audio_window(const Path& voice, const Path& background, const Path& output, double start,
                        double duration, bool denoise) {
    return run_ffmpeg(mix_audio_window_args(voice, background, output, start, duration, denoise));
}

// With the empty filter the sound is only re-encoded.
Status normalize_to_mp3(const Path& input, const Path& output) { return encode_mp3(input, output); }

}  // namespace zn::ffmpeg
