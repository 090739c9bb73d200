#pragma once
// A clip turned into the fragmented MP4 that the preview window appends to its
// media source, and the media type string it declares. Every fragmented file
// holds exactly one H.264 picture track (copied) and one AAC sound track (a
// silent one when the clip has no sound), since the declared type names both
// and the player refuses a segment whose tracks differ.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "ffmpeg/op_args.hpp"

namespace zn::preview {

// The clip's file name without extension and without any leading "weld_"
// ("weld_ab.mov" -> "ab", "orig_cd.mp4" -> "orig_cd"); empty without a file name.
std::string preview_seg_stem(const std::filesystem::path& clip);

// The ffmpeg run: picture copied, sound encoded to AAC at 192 kbit/s and
// padded with silence to the picture's end (a player stalls at a hole in the
// sound between two segments, not at a picture held a moment longer),
// fragments at key frames with the data offsets counted from each fragment.
// The header is written with the first fragment so it carries the edit lists
// that put the first picture (after the encoder's reordering delay) and the
// first sound sample (after the AAC priming) at 0. Without sound, `seconds` of
// silence.
ffmpeg::Args fragment_args(const std::filesystem::path& clip, const std::filesystem::path& output, bool clip_has_sound,
                           double seconds);

// Runs fragment_args into `part` (a temporary file on the same file system) and
// renames the whole file onto `output`, so a segment file that exists is
// complete; a failed run leaves neither. `seconds` is the clip's length.
Status remux_fragmented_mp4(const std::filesystem::path& clip, const std::filesystem::path& output,
                            const std::filesystem::path& part, double seconds);

// How long a segment lasts when a player appends it after another: from its
// earliest sample (the AAC priming frame) to the end of its longest track. Fails when the file does not read or lacks a picture
// or sound track (a file left by an earlier session is then made again).
Result<double> fragment_extent(const std::filesystem::path& segment);

// video/mp4; codecs="avc1.PP00LL,mp4a.40.2" with profile and level as two hex digits each.
std::string media_type_string(unsigned profile, unsigned level);
// The media type string from ffprobe's stream=profile,level output of the first picture stream.
std::string codec_string_from_probe(const nlohmann::json& doc);
// The same facts read in-process (a child process costs a player's first
// segment a tenth of a second, seconds on a busy machine); AppError::Ffmpeg
// when the file cannot be read.
Result<std::string> read_codec_string(const std::filesystem::path& file);

}  // namespace zn::preview
