#pragma once
// The picture timing of a media file as a player or an editor sees it, read
// with ffprobe from the packet timestamps, and the checks every rendered file
// must pass: constant frame rate, whole frames, a clean decode.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ffmpeg/piece_timing.hpp"

namespace zn::test {

struct FrameTiming {
    std::int64_t tb_num = 1, tb_den = 1;  // the picture stream's time base
    std::vector<std::int64_t> pts;        // every picture's timestamp, in presentation order
    std::int64_t last_duration = 0;       // the last picture's packet duration
    std::string nominal_rate;             // r_frame_rate, "25/1"
    std::string average_rate;             // avg_frame_rate
    double seconds = 0;                   // the picture stream's duration
};

FrameTiming read_frame_timing(const std::filesystem::path& file);

// What `ffmpeg -v error -i file -f null -` says (nothing for a clean file).
std::string decode_complaints(const std::filesystem::path& file);

// Every picture lasts one frame at `rate` within one tick (the last one too).
void expect_whole_frames(const std::filesystem::path& file, ffmpeg::FrameRate rate, const std::string& what);

// Whole frames (above), the count is the
// length times the rate within one frame, both rates read as `rate`, and the
// file decodes without a complaint (gtest expectations, `what` names the file).
void expect_constant_frame_rate(const std::filesystem::path& file, ffmpeg::FrameRate rate, const std::string& what);

}  // namespace zn::test
