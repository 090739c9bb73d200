#pragma once
// Microsoft Edge read-aloud synthesis: one WebSocket connection per text; a
// configuration and an SSML document go out as text frames, the MP3 comes
// back in binary frames until the service reports the end of the turn.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config_store/app_config.hpp"
#include "core/error.hpp"

namespace zn::tts {

namespace fs = std::filesystem;

inline constexpr std::string_view EDGE_GEC_VERSION = "1-143.0.3650.75";
inline constexpr std::string_view EDGE_CHROMIUM_MAJOR = "143";
inline constexpr std::string_view EDGE_OUTPUT_FORMAT = "audio-24khz-48kbitrate-mono-mp3";

// The browser the service expects to talk to (synthesis and voice list).
std::string edge_user_agent();

// The trusted-client token: ZNTK_EDGE_TOKEN when set and not empty, else the service's public value.
std::string edge_trusted_token();

// The access token for a moment given as a Windows file time (100 ns units
// since 1601-01-01 UTC): rounded down to five minutes, followed by the token,
// SHA-256, 64 upper-case hexadecimal digits.
std::string sec_ms_gec_at(std::uint64_t windows_file_time, std::string_view token);
// The access token of the moment; fails when the clock lies before 1970.
Result<std::string> sec_ms_gec();

// "Thu Jan 02 2025 03:04:05 GMT+0000 (Coordinated Universal Time)", English names whatever the locale.
std::string edge_timestamp_at(std::chrono::system_clock::time_point t);
std::string edge_timestamp();

// "+N" for N >= 0, "-N" below.
std::string signed_text(std::int64_t n);

struct EdgeProsody {
    std::string rate, pitch, volume;
};
// From the parameters: rate "+25%", pitch "-2Hz", volume "+11%" (rounded half away from zero).
EdgeProsody edge_prosody(const EdgeParams& params);

std::string build_ssml(std::string_view voice_id, std::string_view text, const EdgeProsody& prosody);

// The value of the first "name:value" line of the header block with that name; none when there is none.
std::optional<std::string> header_value(std::string_view block, std::string_view name);
// Whether a received text frame reports "Path:turn.end".
bool text_frame_path(std::string_view frame);
// The audio payload of a received binary frame, none when it carries none, or a protocol error.
Result<std::optional<std::string>> parse_audio_frame(std::string_view frame);

// "zntk_edge_<pid>_<nanos>_<serial>.mp3" in the temporary folder.
fs::path edge_temp_path();

struct EdgeLimits {
    std::chrono::milliseconds connect{std::chrono::seconds(30)};     // connection and handshake
    std::chrono::milliseconds frame_gap{std::chrono::seconds(60)};   // longest wait for the next frame
    std::chrono::milliseconds close_wait{std::chrono::seconds(5)};   // for the answer to our close frame
};

Status edge_synthesize(const std::string& voice_id, const std::string& text, const fs::path& out,
                       const EdgeParams& params, const EdgeLimits& limits = {});

}  // namespace zn::tts
