#pragma once
// Whether a render's files plainly fit before it starts cutting: its size is
// guessed from the source's own bytes per second of picture and sound.
#include <cstdint>
#include <filesystem>

#include "core/error.hpp"

namespace zn::pipeline {

struct RenderSize {
    double new_piece_seconds = 0.0;   // pieces still to build (not in the cache)
    double output_seconds = 0.0;      // the output video
    int work_copies = 1;              // copies of the output in the work folder at once (joined, padded, …)
    std::uint64_t other_work_bytes = 0;    // more files into the work folder (speech)
    std::uint64_t other_output_bytes = 0;  // more files beside the output (the spoken track)
};

// Bytes a second of this render's sound alone takes (MP3 at 128 kbit/s).
inline constexpr std::uint64_t kSpeechBytesPerSecond = 128'000 / 8;

// The source's bytes per second: its size over its length (0 when either is unknown).
double source_byte_rate(const std::filesystem::path& video, double seconds);

// Refuses up front ("磁盘空间不足：需要约 … GB，… 只剩 … GB") when the new pieces
// and the joined output do not fit in the work folder, or the output does not
// fit beside the source when that is another disk (on the same disk the
// joined file is only renamed there).
Status check_render_space(const std::filesystem::path& video, double source_seconds,
                          const std::filesystem::path& work_dir, const std::filesystem::path& output_dir,
                          const RenderSize& size);

}  // namespace zn::pipeline
