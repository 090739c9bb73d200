#pragma once
// Volcano Engine unidirectional synthesis: the audio streams back as lines of
// JSON carrying Base64 chunks. Two ways of authenticating are tried in turn.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config_store/app_config.hpp"
#include "core/error.hpp"
#include "net/http_client.hpp"

namespace zn::tts {

namespace fs = std::filesystem;

// A float as the service takes it: truncated toward zero, saturating; not finite gives 0.
std::int64_t volcano_int(double x);

// The request body (free-form JSON, keys in byte order).
nlohmann::json volcano_request_body(const VolcanoParams& params, std::string_view voice_id, std::string_view text);

// "seed-icl-2.0" for a cloned voice ("S_…"), else the configured resource id.
std::string volcano_resource_id(const VolcanoParams& params, std::string_view voice_id);

struct VolcanoAuthAttempt {
    std::string label;
    net::HttpHeaders headers;
};
// The key alone; then, when an app id is set, the app id with the key.
std::vector<VolcanoAuthAttempt> volcano_auth_attempts(const std::string& api_key, const VolcanoParams& params,
                                                      const std::string& resource_id);

// Reads one 200 reply: the audio when the stream ended with code 20000000
// after some audio, an error for a line with another positive code, none
// otherwise (no end marker, or no audio).
Result<std::optional<std::string>> volcano_scan_reply(std::string_view body, std::string_view label);

Status volcano_synthesize(const std::string& api_key, const VolcanoParams& params, const std::string& voice_id,
                          const std::string& text, const fs::path& out,
                          std::chrono::milliseconds timeout = std::chrono::seconds(300));

// "_volcano_raw_<pid>_<nanos>_<serial>.mp3" beside `out` (the current folder
// when `out` is a bare name), else in the temporary folder.
fs::path volcano_raw_temp_path(const fs::path& out);

}  // namespace zn::tts
