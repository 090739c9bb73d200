#pragma once
// The intermediate MP3 made in the program's own process: a sentence's speech
// is converted twice on its first synthesis, and starting an ffmpeg process
// costs several times the work of a few seconds of sound.
#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace zn::ffmpeg {

// The first sound of `input` through the filter chain `filter` (ffmpeg's filter
// syntax; none when empty) into the intermediate MP3 at `output`: LAME at
// 128 kbit/s, 32 kHz, mono, as the MP3 tail of an ffmpeg run writes it.
// AppError::Ffmpeg when the input has no readable sound or a step fails; a
// full disk gives the disk-full text. What was written stays on failure: the
// caller writes beside the final name.
Status encode_mp3(const std::filesystem::path& input, const std::filesystem::path& output, std::string_view filter = {});

}  // namespace zn::ffmpeg
