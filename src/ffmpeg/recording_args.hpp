#pragma once
// The argument lists of the re-recorded render's own ffmpeg runs, built
// without running anything: a piece of the recording, the joined picture
// padded to the voice track, the subtitles burnt over it, and the mux.
#include <optional>

#include "ffmpeg/op_args.hpp"

namespace zn::ffmpeg {

// `length` seconds of the recording from `start`, as MP3.
Args cut_recording_args(const Path& recording, const Path& output, double start, double length);

// The picture with its last picture repeated for `pad_seconds` more (no sound).
Args pad_picture_args(const Path& input, const Path& output, double pad_seconds);

// The subtitles of `ass` burnt into the picture; its sound copied, or dropped.
Args burn_subtitles_args(const Path& input, const Path& ass, const Path& output, bool keep_sound);

// The picture under the voice track: with the picture padded by `voice_seconds`
// + 0.5 and the output cut at `voice_seconds` when it is known.
Args mux_voice_args(const Path& picture, const Path& voice, const Path& output,
                    const std::optional<double>& voice_seconds);

// The fall-back mux without padding, cut at `voice_seconds` when known, else
// at the shorter stream.
Args mux_voice_plain_args(const Path& picture, const Path& voice, const Path& output,
                          const std::optional<double>& voice_seconds);

}  // namespace zn::ffmpeg
