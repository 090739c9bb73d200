/*
 * Synthesizes speech with Volcano Engine's unidirectional TTS endpoint. volcano_synthesize renders
 * the request once, picks the resource id and tries each header set from volcano_auth_attempts in
 * turn, keeping the most recent error. volcano_scan_reply reads the newline-separated JSON reply
 * and joins base64 audio chunks until the end-of-synthesis code. The first attempt that yields
 * audio ends the loop, and its bytes go through a uniquely named temporary file into finish_audio.
 */
#include "tts/volcano.hpp"

#include <unistd.h>

#include <cmath>

#include <fmt/format.h>

#include "endpoints/endpoints.hpp"
#include "fs/state_file.hpp"
#include "json/json_document.hpp"
#include "json/json_lookup.hpp"
#include "json/json_write.hpp"
#include "logging/log.hpp"
#include "text/base64.hpp"
#include "text/utf8.hpp"
#include "tts/aliyun.hpp"
#include "tts/audio_file.hpp"

namespace zn::tts {

using nlohmann::json;

namespace {

constexpr std::string_view log_target = "zentrik_lib::tts::volcano";
// The reply code volcano_scan_reply treats as the end; audio counts only when a line carries it.
constexpr std::int64_t kEndOfSynthesis = 20000000;

// Whitespace-only counts as blank, so an api_key or app_id of spaces is treated as missing.
bool blank(std::string_view s) { return text::trim_unicode_ws(s).empty(); }

// Every byte a visible ASCII character or a tab, else empty.
std::string visible_or_empty(const std::optional<std::string>& v) {
    if (!v) return {};
    // Used for the logid log field: one control or non-ASCII byte blanks the whole value instead
    // of printing part of it.
    for (unsigned char c : *v)
        if (c != '\t' && (c < 0x20 || c > 0x7e)) return {};
    return *v;
}

std::string kb(std::size_t bytes) { return zn::json::debug_number_text(static_cast<double>(bytes) / 1024.0); }

}  // namespace

std::int64_t volcano_int(double x) { return std::isfinite(x) ? text::saturating_i64(std::trunc(x)) : 0; }

json volcano_request_body(const VolcanoParams& p, std::string_view voice_id, std::string_view text) {
    // additions is dumped to a JSON text below, so the service receives it as a string field, not
    // a nested object.
    json additions = {{"disable_markdown_filter", true}, {"explicit_language", "zh"}};
    if (!p.context_text.empty()) additions["context_texts"] = json::array({p.context_text});
    // Pitch is sent only when it truncates to a nonzero integer: 0.7 adds nothing, while -1.2
    // sends -1.
    if (std::isfinite(p.pitch) && volcano_int(p.pitch) != 0)
        additions["post_process"] = {{"pitch", volcano_int(p.pitch)}};

    json audio = {{"format", "mp3"},
                  {"sample_rate", 24000},
                  {"speech_rate", volcano_int(p.speech_rate)},
                  {"loudness_rate", volcano_int(p.loudness_rate)}};
    // emotion_scale is sent only together with an emotion.
    if (!p.emotion.empty()) {
        audio["emotion"] = p.emotion;
        audio["emotion_scale"] = volcano_int(p.emotion_scale);
    }
    json req = {{"additions", zn::json::dump(additions)}, {"audio_params", audio}, {"speaker", voice_id},
                {"text", text}};
    if (!p.model.empty()) req["model"] = p.model;
    return {{"req_params", req}, {"user", {{"uid", "default"}}}};
}

std::string volcano_resource_id(const VolcanoParams& params, std::string_view voice_id) {
    // Only ids starting with "S_" switch the resource id; the check is case-sensitive, so "s_"
    // keeps params.resource_id.
    return voice_id.starts_with("S_") ? "seed-icl-2.0" : params.resource_id;
}

std::vector<VolcanoAuthAttempt> volcano_auth_attempts(const std::string& api_key, const VolcanoParams& params,
                                                      const std::string& resource_id) {
    std::vector<VolcanoAuthAttempt> out;
    out.push_back({"新版 X-Api-Key",
                   {{"X-Api-Key", api_key},
                    {"X-Api-Resource-Id", resource_id},
                    {"Content-Type", "application/json"},
                    {"Connection", "keep-alive"}}});
    // The second header set is added only for a non-blank app_id, so without one there is a single
    // attempt, with X-Api-Key.
    if (!blank(params.app_id))
        out.push_back({"旧版 App-Id+Access-Key",
                       {{"X-Api-App-Id", params.app_id},
                        {"X-Api-Access-Key", api_key},
                        {"X-Api-Resource-Id", resource_id},
                        {"Content-Type", "application/json"},
                        {"Connection", "keep-alive"}}});
    return out;
}

Result<std::optional<std::string>> volcano_scan_reply(std::string_view body, std::string_view label) {
    std::string audio;
    bool ended = false;
    std::size_t start = 0;
    // Using <= lets the piece after a final newline be visited; an empty body yields one empty
    // piece, which is skipped.
    while (start <= body.size()) {
        auto nl = body.find('\n', start);
        std::string_view piece = body.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? body.size() + 1 : nl + 1;
        if (piece.empty()) continue;
        auto parsed = zn::json::read_json(piece);
        if (!parsed) {
            logging::warn(log_target, "跳过非 JSON 行", {{"line", text::utf8_prefix(piece, 100)}});
            continue;
        }
        const json& line = *parsed;
        // A line without a code, or with one json_i64 cannot read, is taken as 0 and read as a
        // data line.
        std::int64_t code = zn::json::json_i64(zn::json::json_at(line, {"code"})).value_or(0);
        if (code == kEndOfSynthesis) {
            if (const json* usage = zn::json::json_at(line, {"usage"}))
                logging::debug(log_target, "Usage", {{"usage", zn::json::dump(*usage)}});
            ended = true;
            break;
        }
        if (code < 0) continue;
        // Any other positive code fails this attempt even after audio has arrived;
        // volcano_synthesize then moves on to the next header set.
        if (code > 0)
            return fail(AppError::Tts(fmt::format("火山 TTS [{}] [{}]: {}", label, code, error_text_from_body(line))));
        const json* data = zn::json::json_at(line, {"data"});
        if (!data || !data->is_string() || data->get_ref<const std::string&>().empty()) continue;
        auto chunk = text::base64_decode(data->get_ref<const std::string&>());
        if (!chunk) {
            logging::warn(log_target, "音频 base64 解码失败，跳过该 chunk", {{"error", chunk.error()}});
            continue;
        }
        audio += *chunk;
    }
    // A missing end line, or an end with no audio, is not an error here: an empty optional lets
    // volcano_synthesize choose the message.
    if (!ended || audio.empty()) return std::optional<std::string>();
    logging::info(log_target, "火山 TTS 成功", {{"label", std::string(label)}, {"kb", kb(audio.size())}});
    return std::optional<std::string>(std::move(audio));
}

fs::path volcano_raw_temp_path(const fs::path& out) {
    // Four syntheses may run at once into one folder: the clock alone does not keep them apart.
    std::string name = fmt::format("_volcano_raw_{}_{}_{}.mp3", ::getpid(), unix_nanos(), next_temp_serial());
    if (out.has_parent_path()) return out.parent_path() / name;
    // A bare file name puts the temporary in the current folder; an empty out falls back to the
    // system temp folder.
    if (!out.filename().empty()) return fs::path(".") / name;
    return fs::temp_directory_path() / name;
}

Status volcano_synthesize(const std::string& api_key, const VolcanoParams& params, const std::string& voice_id,
                          const std::string& text, const fs::path& out, std::chrono::milliseconds timeout) {
    if (blank(api_key)) return fail(AppError::Tts("火山引擎 API Key 未配置"));
    const std::string body = zn::json::dump(volcano_request_body(params, voice_id, text));
    const std::string resource_id = volcano_resource_id(params, voice_id);
    const std::string url = endpoints::base(endpoints::VOLCANO) + "/api/v3/tts/unidirectional";

    std::optional<AppError> last_error;
    std::optional<std::string> audio;
    for (const auto& attempt : volcano_auth_attempts(api_key, params, resource_id)) {
        net::HttpRequest req;
        req.method = "POST";
        req.url = url;
        req.headers = attempt.headers;
        req.body = body;
        req.timeout = timeout;
        req.carries_key = true;
        auto reply = net::http_request(req);
        if (!reply) {
            // A body failure keeps its own text as an HTTP error; other request failures carry the
            // attempt's label.
            if (net::is_body_failure(reply.error())) last_error = AppError::Http(reply.error().text());
            else last_error = AppError::Tts(fmt::format("火山 TTS [{}] 请求失败: {}", attempt.label, reply.error().text()));
            continue;
        }
        logging::debug(log_target, "火山 TTS HTTP 响应",
                       {{"label", attempt.label},
                        {"status", std::to_string(reply->status)},
                        {"logid", visible_or_empty(reply->header("X-Tt-Logid"))}});
        // Only exactly 200 is accepted, not any 2xx.
        if (reply->status != 200) {
            last_error = AppError::Tts(fmt::format("火山 TTS [{}] HTTP {}: {}", attempt.label, reply->status,
                                                   text::utf8_prefix(reply->body, 300)));
            continue;
        }
        auto scanned = volcano_scan_reply(reply->body, attempt.label);
        if (!scanned) {
            last_error = scanned.error();
            continue;
        }
        if (*scanned) {
            audio = std::move(*scanned);
            break;
        }
        // Set only when nothing is recorded yet, so this message never replaces an earlier
        // attempt's error.
        if (!last_error) last_error = AppError::Tts(fmt::format("火山 TTS [{}] 未返回音频", attempt.label));
    }
    // last_error is set here whenever audio is absent: the X-Api-Key set is always tried, and
    // every path that does not break sets last_error or already has it.
    if (!audio) return fail(*last_error);

    fs::path raw = volcano_raw_temp_path(out);
    ZN_CHECK(zn::fs::write_bytes(raw, *audio));
    ZN_CHECK(finish_audio(raw, out));
    logging::info(log_target, "火山 TTS 合成完成（已归一化 32k/mono/128k）",
                  {{"bytes", std::to_string(audio->size())}, {"out", text::path_to_text(out)}});
    return {};
}

}  // namespace zn::tts
