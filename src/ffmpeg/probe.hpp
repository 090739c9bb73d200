#pragma once
// What ffprobe tells about a media file: its duration, or the video facts.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace zn::ffmpeg {

struct VideoInfo {
    std::string path;  // as the caller passed it (lossy text)
    double duration = 0.0;
    std::uint32_t width = 0;   // as shown: a stream stored a quarter turn off has its sides swapped
    std::uint32_t height = 0;
    double fps = 0.0;
    bool operator==(const VideoInfo&) const = default;
};

// Seconds from format.duration; AppError::Ffmpeg when ffprobe fails, prints no
// JSON or gives no format.duration.
Result<double> probe_duration(const std::filesystem::path& path);

// Duration, picture size and frame rate; missing facts give zeros (an audio-only
// file answers 0 x 0 at 0 fps). Fails only when ffprobe fails or prints no JSON.
Result<VideoInfo> probe_video(const std::filesystem::path& path);

// The pure halves of the two probes, on ffprobe's parsed output.
Result<double> duration_from_probe(const nlohmann::json& doc);
VideoInfo video_info_from_probe(std::string path_text, const nlohmann::json& doc);

// The turn a player gives a stream's picture, in degrees: its display matrix's
// rotation, else its "rotate" tag, else 0.
double display_rotation(const nlohmann::json& stream);
// 90 or 270 degrees (either way, any number of whole turns more): width and height swap.
bool quarter_turn(double degrees);

// A number, or a numeric text (trimmed) -> its value; anything else 0.0.
double json_f64(const nlohmann::json& v);
// A non-negative whole number, or a text of "+"? and digits, that fits 32 bits.
std::optional<std::uint32_t> json_u32(const nlohmann::json& v);
// "30000/1001" -> 29.97...; "25" -> 25.0; unreadable parts or a zero denominator -> 30.0.
double frame_rate_from_text(std::string_view text);

}  // namespace zn::ffmpeg
