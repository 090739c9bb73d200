/*
 * Routes one synthesis request to the provider chosen by VoiceSource and retries it while the
 * provider reports rate limiting. synthesize_speech gets the provider's key from the key store,
 * builds that provider's client from cfg and calls its synthesis function. synthesize_with_retry
 * wraps it: it matches each failure's display text against fixed markers and waits through an
 * injectable Sleeper between attempts.
 */
#include "tts/synthesize.hpp"

#include <thread>

#include <fmt/format.h>

#include "config_store/api_keys.hpp"
#include "tts/aliyun.hpp"
#include "tts/edge.hpp"
#include "tts/minimax.hpp"
#include "tts/volcano.hpp"

namespace zn::tts {

namespace {

// Texts the providers' rate-limit failures carry: an HTTP 429 status, Alibaba
// Cloud's and Volcano Engine's codes, and MiniMax's own rate-limit code (1002).
constexpr std::string_view kRateLimitMarkers[] = {"429", "RateQuota", "Throttling", "rate limit", "请求过于频繁"};

constexpr int kAttempts = 3;

}  // namespace

Result<std::string> require_api_key(std::string_view provider, std::string_view label) {
    if (auto key = lookup_api_key(provider)) return *key;
    return fail(AppError::Tts(fmt::format("缺少 {} API Key（export 对应环境变量或在「API Key / 令牌」录入）", label)));
}

Status synthesize_speech(VoiceSource source, const std::string& voice_id, const std::string& text,
                         const fs::path& out, const AppConfig& cfg) {
    switch (source) {
        case VoiceSource::Minimax: {
            std::string key = ZN_TRY(require_api_key("minimax", "MiniMax"));
            return minimax_synthesize(minimax_client(std::move(key), cfg.minimax, std::nullopt), voice_id, text, out);
        }
        case VoiceSource::Aliyun: {
            std::string key = ZN_TRY(require_api_key("aliyun", "阿里云百炼"));
            return aliyun_synthesize(AliyunClient{std::move(key)}, voice_id, text, out);
        }
        case VoiceSource::Volcano: {
            std::string key = ZN_TRY(require_api_key("volcano", "火山引擎"));
            // The key goes on as text; volcano_synthesize refuses a blank one itself.
            return volcano_synthesize(key, cfg.volcano, voice_id, text, out);
        }
        case VoiceSource::EdgeTts:
            // Edge needs no key, so nothing is looked up.
            return edge_synthesize(voice_id, text, out, cfg.edge);
        case VoiceSource::CustomApi: {
            // The user-given endpoint speaks the MiniMax protocol, with the MiniMax parameters.
            std::string key = ZN_TRY(require_api_key("custom_api", "自定义 API"));
            // Only the base and the key-store name differ from the Minimax case.
            return minimax_synthesize(minimax_client(std::move(key), cfg.minimax, cfg.custom_api_base), voice_id,
                                      text, out);
        }
        case VoiceSource::Recording:
            break;
    }
    // Reached only for Recording, since every other case returns inside the switch.
    return fail(AppError::Tts("recording 模式不经 TTS 合成"));
}

// The default Sleeper; callers can pass another one to avoid real waits.
void sleep_for_real(std::chrono::seconds s) { std::this_thread::sleep_for(s); }

bool is_rate_limited(std::string_view error_text) {
    // A plain case-sensitive substring match: "Rate limit" does not match the "rate limit" marker,
    // and any text containing "429" counts.
    for (auto marker : kRateLimitMarkers)
        if (error_text.find(marker) != std::string_view::npos) return true;
    return false;
}

Status synthesize_with_retry(VoiceSource source, const std::string& voice_id, const std::string& text,
                             const fs::path& out, const AppConfig& cfg, const Sleeper& sleep) {
    for (int attempt = 1;; ++attempt) {
        auto done = synthesize_speech(source, voice_id, text, out, cfg);
        if (done) return done;
        // With kAttempts 3: if attempt 1 is rate-limited, it waits 2 s; attempt 2 then waits 4 s;
        // attempt 3's failure is returned as it is. A failure that is not rate-limited returns at
        // once, whatever the attempt.
        if (attempt >= kAttempts || !is_rate_limited(app_error_text(done.error()))) return done;
        sleep(std::chrono::seconds(2 * attempt));
    }
}

}  // namespace zn::tts
