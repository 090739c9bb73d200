#pragma once
// The media operations: each builds one ffmpeg argument list (op_args.hpp) and
// runs it, but for the two conversions of one sound into the intermediate MP3,
// made in-process (mp3_encode.hpp). Outputs are overwritten; a failed run's
// AppError::Ffmpeg passes through. None checks its output: callers that need
// the real length probe it.
#include <filesystem>
#include <optional>

#include "core/error.hpp"

namespace zn::ffmpeg {

using Path = std::filesystem::path;

// Re-encoded picture only ("ultrafast", quality 18). A duration below 0.01 s is
// refused with AppError::Invalid "片段时长过短: {:.3}s" before anything runs.
Status cut_video_no_audio(const Path& source, const Path& output, double start, double duration);

// Picture re-timed by 1/speed under a silent stereo 44.1 kHz track, with the
// subtitle file burnt in when given.
Status speed_video_with_silence(const Path& input, const Path& output, double speed,
                                const std::optional<Path>& subtitle = std::nullopt);

// A piece with its sound, both re-encoded; sound denoised and subtitles burnt when asked.
Status cut_clip(const Path& source, const Path& output, double start, double duration, bool denoise,
                const std::optional<Path>& subtitle = std::nullopt);

// Triangular fade in and out of `fade_seconds` (at most a third of the clip); picture copied.
Status fade_audio(const Path& input, const Path& output, double clip_seconds, double fade_seconds);

// Denoised sound as MP3 (128 kbit/s, 32 kHz, mono), in-process.
Status denoise_to_mp3(const Path& input, const Path& output);

// `seconds` of silence as MP3.
Status silence_mp3(double seconds, const Path& output);

// The voice whole, mixed with the window [start, start + duration) of the
// background (denoised when asked), neither attenuated, as MP3.
Status mix_audio_window(const Path& voice, const Path& background, const Path& output, double start,
                        double duration, bool denoise);

// Any sound as MP3 (128 kbit/s, 32 kHz, mono), in-process.
Status normalize_to_mp3(const Path& input, const Path& output);

}  // namespace zn::ffmpeg
