/*
 * Creates a MiniMax voice clone from a local sample and records it. clone_voice_minimax checks the
 * name, loads the configuration and the MiniMax key, uploads the sample as multipart form data and
 * reads file.file_id from that reply. It then asks /voice_clone to create a voice under an id made
 * here, and last saves the id with the trimmed name as a custom voice. Both requests go through
 * post, which uses minimax_read_reply, so error codes read as they do in synthesis.
 */
#include "tts/minimax_clone.hpp"

#include <filesystem>

#include "config_store/api_keys.hpp"
#include "config_store/store.hpp"
#include "fs/state_file.hpp"
#include "json/json_lookup.hpp"
#include "json/json_write.hpp"
#include "logging/log.hpp"
#include "net/multipart.hpp"
#include "text/utf8.hpp"
#include "text/uuid.hpp"
#include "tts/minimax.hpp"

namespace zn::tts {

namespace {

constexpr std::string_view log_target = "zentrik_lib::tts::minimax";

std::string sample_file_name(const std::filesystem::path& p) {
    auto name = p.filename();
    // A path ending in a separator, "." or ".." gives no usable file name, so the form gets
    // "sample.mp3".
    if (name.empty() || name == "." || name == "..") return "sample.mp3";
    return text::path_to_text(name);
}

Result<nlohmann::json> post(const MinimaxClient& client, std::string_view path, std::string content_type,
                            std::string body, std::string_view label) {
    net::HttpRequest req;
    req.method = "POST";
    req.url = minimax_url(client, path);
    req.headers = {{"Authorization", "Bearer " + client.api_key}};
    req.content_type = std::move(content_type);
    req.body = std::move(body);
    req.timeout = client.timeout;
    auto reply = ZN_TRY(net::http_request(req));
    return minimax_read_reply(reply, label);
}

}  // namespace

Result<std::string> clone_voice_minimax(const std::string& sample_path, const std::string& name) {
    // Trimming first means a name of only whitespace is refused like an empty one, and the saved
    // label has no outer whitespace.
    std::string label = text::trim_unicode_ws(name);
    if (label.empty()) return fail(AppError::Tts("请先给音色起个名字"));
    AppConfig cfg = ZN_TRY(load_app_config());
    auto key = lookup_api_key("minimax");
    if (!key) return fail(AppError::Tts("缺少 MiniMax API Key（export MINIMAX_API_KEY 或在「API Key / 令牌」录入）"));
    MinimaxClient client = minimax_client(std::move(*key), cfg.minimax, std::nullopt);

    logging::info(log_target, "MiniMax 上传音频", {{"path", sample_path}});
    std::string sample = ZN_TRY(zn::fs::read_bytes(sample_path));
    // A UUID in the boundary makes a clash with bytes inside the audio unlikely.
    std::string boundary = "----Boundary" + text::uuid_v4();
    std::string body = net::multipart_body(
        boundary, {{"purpose", "", "text/plain", "voice_clone"},
                   {"file", sample_file_name(sample_path), "audio/mpeg", std::move(sample)}});
    auto uploaded = ZN_TRY(post(client, "/files/upload", net::multipart_content_type(boundary), std::move(body),
                                "上传声音样本"));
    const nlohmann::json* id_v = zn::json::json_at(uploaded, {"file", "file_id"});
    // The id may come as text or as a number; a number becomes its decimal text for the clone
    // request.
    auto file_id = id_v ? json_id_to_string(*id_v) : std::nullopt;
    if (!file_id) return fail(AppError::Tts("MiniMax 上传响应缺少 file.file_id"));

    std::string voice_id = "clone_" + text::uuid_v4().substr(0, 8);
    logging::info(log_target, "MiniMax 声音克隆", {{"voice", voice_id}});
    nlohmann::ordered_json clone = nlohmann::ordered_json::object();
    clone["file_id"] = *file_id;
    clone["voice_id"] = voice_id;
    // Only a failure matters here; the reply body is dropped.
    ZN_TRY(post(client, "/voice_clone", "application/json", zn::json::dump(clone), "声音克隆"));
    logging::info(log_target, "MiniMax 克隆成功", {{"voice", voice_id}});

    if (auto saved = upsert_custom_voice(cfg, voice_id, label, VoiceSource::Minimax); !saved)
        logging::warn(log_target, "克隆音色已生成，但保存到配置失败",
                      {{"voice", voice_id}, {"error", app_error_text(saved.error())}});
    return voice_id;
}

}  // namespace zn::tts
