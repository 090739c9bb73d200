#pragma once
// The argument lists of the media operations, built without running anything.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zn::ffmpeg {

using Args = std::vector<std::string>;
using Path = std::filesystem::path;

// "highpass=f=70,afftdn=nr=12:nf=-28"
inline constexpr std::string_view kDenoiseFilter = "highpass=f=70,afftdn=nr=12:nf=-28";

// `more` added at the end of `to`.
void append(Args& to, const Args& more);

// MP3 at 128 kbit/s, 32 kHz, mono.
Args mp3_tail();
// H.264 "veryfast" quality 23, yuv420p.
Args picture_tail();
// AAC at 192 kbit/s.
Args aac_tail();

Args cut_video_no_audio_args(const Path& source, const Path& output, double start, double duration);
Args speed_video_with_silence_args(const Path& input, const Path& output, double speed,
                                   const std::optional<Path>& subtitle);
Args cut_clip_args(const Path& source, const Path& output, double start, double duration, bool denoise,
                   const std::optional<Path>& subtitle);
Args fade_audio_args(const Path& input, const Path& output, double clip_seconds, double fade_seconds);
Args silence_mp3_args(double seconds, const Path& output);
Args mix_audio_window_args(const Path& voice, const Path& background, const Path& output, double start,
                           double duration, bool denoise);

// The first picture and sound streams copied as they are into Matroska, whose
// index lets every later seek land where asked. Both keep their places on one
// timeline (shifted together so the earlier starts at 0).
Args exact_seek_copy_args(const Path& source, const Path& output);

// The joins.
Args copy_single_args(const Path& input, const Path& output);
Args concat_copy_args(const Path& list, const Path& output);
Args concat_video_reencode_args(const Path& list, const Path& output);
Args concat_audio_args(const Path& list, const Path& output);

}  // namespace zn::ffmpeg
