#pragma once
// Alibaba Bailian CosyVoice synthesis: one request answers the URL of the
// finished audio, which is then downloaded.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace zn::tts {

namespace fs = std::filesystem;

struct AliyunClient {
    std::string api_key;
    std::chrono::milliseconds timeout{std::chrono::seconds(300)};  // each request, download included
};

// "<model>-bailian-<suffix>" voices (the user's cloned voices) name their own
// CosyVoice model; every other voice uses "cosyvoice-v3-flash".
std::string aliyun_model_for(std::string_view voice_id);

// {"input":{"format":"mp3","sample_rate":24000,"text":…,"voice":…},"model":…}
std::string aliyun_request_body(std::string_view voice_id, std::string_view text);

Status aliyun_synthesize(const AliyunClient& client, const std::string& voice_id, const std::string& text,
                         const fs::path& out);

// The `message` member when it is a string, else `msg`, else the whole value as compact JSON.
std::string error_text_from_body(const nlohmann::json& body);

// The URL when present and not empty, else "阿里云 TTS 未返回音频 URL: <first 300 characters of the reply>".
Result<std::string> aliyun_no_audio_url_error(const std::optional<std::string>& url, std::string_view reply);

// ".zntk_aliyun_raw_<pid>_<nanos>_<serial>.mp3" beside `out` (in the temporary folder when `out` has no folder).
fs::path aliyun_raw_temp_path(const fs::path& out);

}  // namespace zn::tts
