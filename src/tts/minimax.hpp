#pragma once
// MiniMax speech synthesis (text to audio, version 2): the MiniMax service
// and any user-given endpoint that speaks its protocol. The reply reading and
// the status check are shared with voice cloning.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config_store/app_config.hpp"
#include "core/error.hpp"
#include "net/http_client.hpp"

namespace zn::tts {

namespace fs = std::filesystem;

struct MinimaxClient {
    std::string api_key;
    MinimaxParams params;
    std::string base_url;  // scheme and host (and a path for a user-given endpoint), no trailing "/"
    std::chrono::milliseconds timeout{std::chrono::seconds(300)};  // whole request
};

// The base is `custom_base` without its trailing "/"; the MiniMax service
// when that is absent or nothing remains.
MinimaxClient minimax_client(std::string api_key, MinimaxParams params,
                             const std::optional<std::string>& custom_base);

// "<base>/v1<path>"
std::string minimax_url(const MinimaxClient& client, std::string_view path);

// The synthesis request body (compact JSON, fields in protocol order).
std::string minimax_synthesis_body(const MinimaxParams& params, std::string_view voice_id, std::string_view text);

Status minimax_synthesize(const MinimaxClient& client, const std::string& voice_id, const std::string& text,
                          const fs::path& out);

// The reply body as a free-form JSON value. A body that is not JSON is
// "MiniMax 响应非法 JSON: …", or "MiniMax HTTP <status>: <first 300
// characters>" when the status is not 2xx.
Result<nlohmann::json> minimax_parse_json(const net::HttpResponse& reply);

// base_resp.status_code other than 0 fails with the operation's label
// ("TTS 语音合成", "上传声音样本", "声音克隆") and, for known codes, the
// reason and a hint.
Status minimax_check_status(const nlohmann::json& reply, std::string_view label);

// Parse, status check, and a non-2xx status that carries no error code of
// its own reported as "MiniMax HTTP <status>: <first 300 characters>".
Result<nlohmann::json> minimax_read_reply(const net::HttpResponse& reply, std::string_view label);

// Hexadecimal digits (either case) to bytes; the error is "Odd number of
// digits" or "Invalid character 'c' at position n" (0-based byte index).
std::expected<std::string, std::string> decode_hex_audio(std::string_view hex);

// ".<stem of out>.raw.<8 random hex digits>.mp3" beside `out` ("tts" without a stem).
fs::path minimax_raw_temp_path(const fs::path& out);

// A text as it is; an integer in decimal; a fractional number in its
// shortest decimal form; anything else none.
std::optional<std::string> json_id_to_string(const nlohmann::json& v);

}  // namespace zn::tts
