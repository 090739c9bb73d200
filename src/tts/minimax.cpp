/*
 * Sends MiniMax text-to-speech requests and reads their replies. minimax_client fixes the base
 * URL, minimax_synthesis_body renders the JSON, and minimax_synthesize posts it and passes the
 * reply to minimax_read_reply. That function parses the body, maps a nonzero base_resp.status_code
 * to a message, and only then rejects a non-2xx status. The hex text in data.audio is decoded to
 * bytes, written to a temporary file beside the output and handed to finish_audio.
 */
#include "tts/minimax.hpp"

#include <fmt/format.h>

#include "endpoints/endpoints.hpp"
#include "ffmpeg/number_text.hpp"
#include "fs/state_file.hpp"
#include "json/json_document.hpp"
#include "json/json_lookup.hpp"
#include "json/json_write.hpp"
#include "logging/log.hpp"
#include "text/digest.hpp"
#include "text/utf8.hpp"
#include "text/uuid.hpp"
#include "tts/audio_file.hpp"
#include "tts/cache_key.hpp"

namespace zn::tts {

using nlohmann::json;
using zn::json::json_at;
using zn::json::json_i64;

namespace {

constexpr std::string_view log_target = "zentrik_lib::tts::minimax";

// A row of the error-code table: the code compared with base_resp.status_code, and the reason and
// hint put into the message.
struct KnownStatus {
    std::int64_t code;
    std::string_view reason;
    std::string_view hint;
};

// The service's published error codes.
constexpr KnownStatus kKnownStatus[] = {
    {1000, "未知错误", "请稍后重试，如持续出现请联系技术支持"},
    {1001, "请求参数错误", "可能是文本格式或长度不符合要求，请调整后重试"},
    {1002, "请求过于频繁", "请稍等几秒后再试"},
    {1003, "接口地址错误", "请联系技术支持更新 API 地址"},
    {1004, "API Key 无效", "请在「API Key / 令牌」中检查并更新你的 Minimax API Key"},
    {1005, "服务器内部错误", "Minimax 服务器暂时异常，请稍后重试"},
    {1006, "服务暂不可用", "Minimax 服务正在维护中，请稍后重试"},
    {1008, "账户余额不足", "你的 Minimax 账户余额已用完，请前往 platform.minimaxi.com 充值后再使用"},
    {1020, "内容审核不通过", "文本包含不适宜内容，请修改后重试"},
    {1022, "声音不存在", "克隆声音 ID 无效，请重新上传声音样本"},
};

AppError http_status_error(const net::HttpResponse& reply) {
    return AppError::Tts(fmt::format("MiniMax HTTP {}: {}", reply.status, text::utf8_prefix(reply.body, 300)));
}

// How a character shows in a decoding error: in single quotes, escaped like a key text.
std::string quoted_char(std::string_view ch) {
    // The two quote characters are handled here. Any other character reuses quoted_text's result,
    // with its first and last characters replaced by single quotes.
    if (ch == "'") return "'\\''";
    if (ch == "\"") return "'\"'";
    std::string q = quoted_text(ch);
    return "'" + q.substr(1, q.size() - 2) + "'";
}

std::string preview(std::string_view text) {
    // Texts of up to 40 scalars are logged whole; a 41-scalar text becomes its first 40 plus
    // "...".
    return text::utf8_scalar_count(text) <= 40 ? std::string(text) : text::utf8_prefix(text, 40) + "...";
}

}  // namespace

MinimaxClient minimax_client(std::string api_key, MinimaxParams params,
                             const std::optional<std::string>& custom_base) {
    std::string base;
    if (custom_base) {
        base = *custom_base;
        while (!base.empty() && base.back() == '/') base.pop_back();
    }
    // A base made only of slashes ends up empty and gets the service default, the same as no base.
    if (base.empty()) base = endpoints::base(endpoints::MINIMAX);
    return MinimaxClient{std::move(api_key), std::move(params), std::move(base)};
}

std::string minimax_url(const MinimaxClient& client, std::string_view path) {
    return fmt::format("{}/v1{}", client.base_url, path);
}

std::string minimax_synthesis_body(const MinimaxParams& params, std::string_view voice_id, std::string_view text) {
    nlohmann::ordered_json voice = nlohmann::ordered_json::object();
    voice["voice_id"] = voice_id;
    voice["speed"] = params.speed;
    voice["vol"] = params.vol;
    // Pitch is sent as an integer through saturating_i64, while speed and vol go as they are.
    voice["pitch"] = text::saturating_i64(params.pitch);
    nlohmann::ordered_json audio = nlohmann::ordered_json::object();
    // Fixed output format: the 32 kHz, mono, 128 kbit/s MP3 that synthesize.hpp promises.
    audio["sample_rate"] = 32000;
    audio["bitrate"] = 128000;
    audio["format"] = "mp3";
    audio["channel"] = 1;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["model"] = params.model;
    body["text"] = text;
    body["stream"] = false;
    body["voice_setting"] = std::move(voice);
    body["audio_setting"] = std::move(audio);
    body["subtitle_enable"] = false;
    return zn::json::dump(body);
}

Result<json> minimax_parse_json(const net::HttpResponse& reply) {
    auto doc = zn::json::read_json(reply.body);
    // A JSON body is returned even with a non-2xx status, so its error code can still be read.
    if (doc) return doc;
    if (!net::is_success(reply.status)) return fail(http_status_error(reply));
    return fail(AppError::Tts("MiniMax 响应非法 JSON: " + doc.error().text()));
}

Status minimax_check_status(const json& reply, std::string_view label) {
    auto code = json_i64(json_at(reply, {"base_resp", "status_code"}));
    // A missing code, or one json_i64 cannot read, passes here; minimax_read_reply judges the HTTP
    // status afterward.
    if (!code || *code == 0) return {};
    const json* msg_v = json_at(reply, {"base_resp", "status_msg"});
    std::string msg = msg_v && msg_v->is_string() ? msg_v->get<std::string>() : "";
    for (const auto& known : kKnownStatus)
        if (known.code == *code)
            return fail(AppError::Tts(
                fmt::format("{}失败\n\n错误码: {}\n原因: {}\n\n💡 {}", label, *code, known.reason, known.hint)));
    // Unknown codes show the code and, when present, the service's status_msg: code 7 with message
    // "x" gives "<label>失败 [7] — x".
    return fail(AppError::Tts(
        fmt::format("{}失败 [{}]{}\n\n请联系技术支持", label, *code, msg.empty() ? "" : " — " + msg)));
}

Result<json> minimax_read_reply(const net::HttpResponse& reply, std::string_view label) {
    json doc = ZN_TRY(minimax_parse_json(reply));
    // The code check runs before the status check, so a refused reply with a known code gets the
    // table's reason and hint rather than the raw HTTP text.
    ZN_CHECK(minimax_check_status(doc, label));
    // A refused request (429 and the like) whose body names no error code of
    // its own still shows its status, so it is never read as a success.
    if (!net::is_success(reply.status)) return fail(http_status_error(reply));
    return doc;
}

std::expected<std::string, std::string> decode_hex_audio(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::unexpected("Odd number of digits");
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = text::hex_digit_value(hex[i]);
        int lo = text::hex_digit_value(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            // The position is the byte index of the bad digit: "0g" reports 1, and "g0" reports 0.
            std::size_t at = hi < 0 ? i : i + 1;
            char32_t cp;
            // decode_scalar takes the whole UTF-8 sequence at that index, so a multibyte character
            // is shown intact; when it returns 0, a fixed replacement text is shown instead.
            std::size_t n = text::decode_scalar(hex, at, cp);
            std::string ch = n ? std::string(hex.substr(at, n)) : "\xEF\xBF\xBD";
            return std::unexpected(fmt::format("Invalid character {} at position {}", quoted_char(ch), at));
        }
        // High digit first: "4f" gives 4*16+15 = 79.
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

fs::path minimax_raw_temp_path(const fs::path& out) {
    std::string stem = out.has_stem() ? text::path_to_text(out.stem()) : "tts";
    // The first 8 characters of a fresh UUID keep temporaries of concurrent syntheses into one
    // folder apart.
    return out.parent_path() / fmt::format(".{}.{}.{}.mp3", stem, "raw", text::uuid_v4().substr(0, 8));
}

std::optional<std::string> json_id_to_string(const json& v) {
    // Unsigned is tested before signed because nlohmann's is_number_integer is also true for
    // unsigned values; this keeps ids above the int64 range exact.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number_float()) return ffmpeg::plain_decimal(v.get<double>());
    return std::nullopt;
}

Status minimax_synthesize(const MinimaxClient& client, const std::string& voice_id, const std::string& text,
                          const fs::path& out) {
    logging::info(log_target, "MiniMax TTS",
                  {{"voice", voice_id}, {"model", client.params.model}, {"text", preview(text)}});
    net::HttpRequest req;
    req.method = "POST";
    req.url = minimax_url(client, "/t2a_v2");
    req.headers = {{"Authorization", "Bearer " + client.api_key}};
    req.content_type = "application/json";
    req.body = minimax_synthesis_body(client.params, voice_id, text);
    req.timeout = client.timeout;
    auto reply = ZN_TRY(net::http_request(req));
    json doc = ZN_TRY(minimax_read_reply(reply, "TTS 语音合成"));

    const json* audio_hex = json_at(doc, {"data", "audio"});
    if (!audio_hex || !audio_hex->is_string()) return fail(AppError::Tts("MiniMax 响应缺少 data.audio"));
    auto audio = decode_hex_audio(audio_hex->get_ref<const std::string&>());
    if (!audio) return fail(AppError::Tts("MiniMax 音频 hex 解码失败: " + audio.error()));

    // out is not touched until finish_audio runs, after the status and hex checks have passed.
    fs::path raw = minimax_raw_temp_path(out);
    ZN_CHECK(zn::fs::write_bytes(raw, *audio));
    ZN_CHECK(finish_audio(raw, out));
    logging::info(log_target, "MiniMax TTS 保存完成",
                  {{"path", text::path_to_text(out)},
                   {"size_kb", zn::json::debug_number_text(static_cast<double>(audio->size()) / 1024.0)}});
    return {};
}

}  // namespace zn::tts
