#include "tts/aliyun.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "endpoints/endpoints.hpp"
#include "fs/state_file.hpp"
#include "json/json_document.hpp"
#include "json/json_lookup.hpp"
#include "json/json_write.hpp"
#include "logging/log.hpp"
#include "net/http_client.hpp"
#include "text/utf8.hpp"
#include "tts/audio_file.hpp"

namespace zn::tts {

using nlohmann::json;

namespace {

constexpr std::string_view log_target = "zentrik_lib::tts::aliyun";

// One request; a transport failure is worded by whether it came before or while the reply was read.
Result<net::HttpResponse> send(const net::HttpRequest& req, std::string_view sending, std::string_view reading) {
    auto reply = net::http_request(req);
    if (reply) return reply;
    std::string_view what = net::is_body_failure(reply.error()) ? reading : sending;
    return fail(AppError::Http(std::string(what) + reply.error().text()));
}

}  // namespace

std::string aliyun_model_for(std::string_view voice_id) {
    auto at = voice_id.find("-bailian-");
    if (at != std::string_view::npos && voice_id.substr(0, at).starts_with("cosyvoice-"))
        return std::string(voice_id.substr(0, at));
    return "cosyvoice-v3-flash";
}

std::string aliyun_request_body(std::string_view voice_id, std::string_view text) {
    json body = {{"input", {{"format", "mp3"}, {"sample_rate", 24000}, {"text", text}, {"voice", voice_id}}},
                 {"model", aliyun_model_for(voice_id)}};
    return zn::json::dump(body);
}

std::string error_text_from_body(const json& body) {
    if (const json* m = zn::json::json_at(body, {"message"}); m && m->is_string()) return m->get<std::string>();
    if (const json* m = zn::json::json_at(body, {"msg"}); m && m->is_string()) return m->get<std::string>();
    return zn::json::dump(body);
}

Result<std::string> aliyun_no_audio_url_error(const std::optional<std::string>& url, std::string_view reply) {
    if (url && !url->empty()) return *url;
    return fail(AppError::Tts("阿里云 TTS 未返回音频 URL: " + text::utf8_prefix(reply, 300)));
}

fs::path aliyun_raw_temp_path(const fs::path& out) {
    fs::path dir = out.parent_path();
    if (dir.empty()) dir = fs::temp_directory_path();
    return dir / fmt::format(".zntk_aliyun_raw_{}_{}_{}.mp3", ::getpid(), unix_nanos(), next_temp_serial());
}

Status aliyun_synthesize(const AliyunClient& client, const std::string& voice_id, const std::string& text,
                         const fs::path& out) {
    if (client.api_key.empty()) return fail(AppError::Tts("阿里云百炼 API Key 未配置"));
    bool long_text = text::utf8_scalar_count(text) > 40;
    logging::info(log_target, "阿里云 TTS HTTP: \"" + text::utf8_prefix(text, 40) + (long_text ? "...\"" : "\""),
                  {{"voice", voice_id}});

    net::HttpRequest req;
    req.method = "POST";
    req.url = endpoints::base(endpoints::BAILIAN) + "/api/v1/services/audio/tts/SpeechSynthesizer";
    req.headers = {{"Authorization", "Bearer " + client.api_key}, {"Accept", "application/json"}};
    req.content_type = "application/json";
    req.body = aliyun_request_body(voice_id, text);
    req.timeout = client.timeout;
    auto reply = ZN_TRY(send(req, "阿里云 TTS 请求失败: ", "阿里云 TTS 读取响应失败: "));
    if (!net::is_success(reply.status))
        return fail(AppError::Tts(
            fmt::format("阿里云 TTS 失败 HTTP {}: {}", reply.status, text::utf8_prefix(reply.body, 500))));
    auto doc = zn::json::read_json(reply.body);
    if (!doc) return fail(AppError::Tts("阿里云 TTS 响应非法 JSON: " + doc.error().text()));
    std::optional<std::string> url_field;
    if (const json* u = zn::json::json_at(*doc, {"output", "audio", "url"}); u && u->is_string())
        url_field = u->get<std::string>();
    std::string url = ZN_TRY(aliyun_no_audio_url_error(url_field, reply.body));

    // The URL comes from the reply: the client fetches it only over http or https.
    net::HttpRequest get;
    get.url = url;
    get.timeout = client.timeout;
    auto audio = ZN_TRY(send(get, "音频下载请求失败: ", "音频下载读取失败: "));
    if (!net::is_success(audio.status)) return fail(AppError::Tts(fmt::format("音频下载失败 HTTP {}", audio.status)));

    if (fs::path dir = out.parent_path(); !dir.empty()) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec)
            return fail(AppError::Tts(fmt::format("创建输出目录失败 {}: {}", text::path_to_text(dir), ec.message())));
    }
    fs::path raw = aliyun_raw_temp_path(out);
    if (auto w = zn::fs::write_bytes(raw, audio.body); !w)
        return fail(AppError::Tts(
            fmt::format("写入临时音频失败 {}: {}", text::path_to_text(raw), w.error().text())));
    ZN_CHECK(finish_audio(raw, out));
    logging::info(log_target, "阿里云 TTS 保存完成",
                  {{"out", text::path_to_text(out)},
                   {"size_kb", zn::json::debug_number_text(static_cast<double>(audio.body.size()) / 1024.0)}});
    return {};
}

}  // namespace zn::tts
