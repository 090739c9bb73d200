#pragma once
// One entry point turns one text into one MP3 (32 kHz, mono, 128 kbit/s)
// spoken by one voice of one provider. Blocking: call it from a job or worker
// thread. Each call reads the key store afresh and builds its own connections;
// several may run at once.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "config_store/app_config.hpp"
#include "core/error.hpp"
#include "core/records.hpp"
#include "tts/cache_key.hpp"

namespace zn::tts {

namespace fs = std::filesystem;

// Takes from `cfg` only the provider's parameters and the user-given endpoint.
// On success `out` holds the complete MP3; a failure leaves `out` as it was.
Status synthesize_speech(VoiceSource source, const std::string& voice_id, const std::string& text,
                         const fs::path& out, const AppConfig& cfg);

using Sleeper = std::function<void(std::chrono::seconds)>;
void sleep_for_real(std::chrono::seconds s);

// Whether a failure's display text says the provider is limiting the request rate.
bool is_rate_limited(std::string_view error_text);

// synthesize_speech up to three times: a rate-limited failure waits 2 s, then
// 4 s, before the next attempt; any other failure is answered at once.
Status synthesize_with_retry(VoiceSource source, const std::string& voice_id, const std::string& text,
                             const fs::path& out, const AppConfig& cfg, const Sleeper& sleep = sleep_for_real);

// The key of `provider` from the key store, or AppError::Tts
// "缺少 <label> API Key（export 对应环境变量或在「API Key / 令牌」录入）".
Result<std::string> require_api_key(std::string_view provider, std::string_view label);

}  // namespace zn::tts
