#pragma once
// The facts of probe_video read in-process: a child ffprobe costs a tenth of a
// second on a quiet machine and seconds on a busy one, before the preview's
// first segment can even be cut.
#include <filesystem>

#include "core/error.hpp"
#include "ffmpeg/probe.hpp"

namespace zn::ffmpeg {

// Duration, picture size as shown (a quarter turn swaps the sides) and frame
// rate of the first picture stream, as probe_video answers them; zeros for a
// file without a picture. AppError::Ffmpeg when the file cannot be read.
Result<VideoInfo> read_video_info(const std::filesystem::path& path);

}  // namespace zn::ffmpeg
