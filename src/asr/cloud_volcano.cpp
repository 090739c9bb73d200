/*
 * Sends a whole MP3 to a flash recognition service in one HTTP POST, with the audio Base64-encoded
 * inside a JSON body, and turns the JSON answer into timed words. volcano_flash_recognize builds
 * the request and its timeout; parse_volcano_result does every check of the answer.
 */
#include "asr/cloud_volcano.hpp"

#include "endpoints/endpoints.hpp"
#include "fs/state_file.hpp"
#include "json/json_document.hpp"
#include "json/json_lookup.hpp"
#include "json/json_write.hpp"
#include "net/http_client.hpp"
#include "text/base64.hpp"
#include "text/utf8.hpp"
#include "text/uuid.hpp"

namespace zn::asr {

using nlohmann::json;
using zn::json::json_at;
using zn::json::json_i64;

namespace {

// A number in milliseconds; -1 when missing or not a number.
double millis(const json* v) { return v && v->is_number() ? v->get<double>() : -1.0; }


}  // namespace

std::chrono::seconds volcano_timeout(std::uintmax_t mp3_bytes) {
    // Example: a 3,000,000-byte MP3 gives 2 × 750 = 1,500 s; anything up to 1,200,000 bytes gets
    // the 600 s floor.
    return std::chrono::seconds(std::max<std::uintmax_t>(600, 2 * (mp3_bytes / 4000)));
}

Result<std::vector<SubWord>> volcano_flash_recognize(const std::filesystem::path& mp3, std::string_view api_key,
                                                     std::optional<std::chrono::milliseconds> timeout) {
    std::string audio = ZN_TRY(zn::fs::read_bytes(mp3));
    json body = {{"audio", {{"data", text::base64_encode(audio)}, {"format", "mp3"}}},
                 {"request", {{"model_name", "bigmodel"}, {"show_utterances", true}}},
                 {"user", {{"uid", "zentrik"}}}};
    net::HttpRequest req;
    req.method = "POST";
    req.url = endpoints::base(endpoints::VOLCANO) + "/api/v3/auc/bigmodel/recognize/flash";
    req.headers = {{"X-Api-Key", std::string(api_key)},
                   {"X-Api-Resource-Id", "volc.bigasr.auc"},
                   {"X-Api-Request-Id", text::uuid_v4()},
                   {"X-Api-Sequence", "-1"}};
    req.content_type = "application/json";
    req.body = zn::json::dump(body);
    // The size-based limit is taken from the raw MP3 size, not from the larger Base64 body.
    req.timeout = timeout.value_or(volcano_timeout(audio.size()));
    req.carries_key = true;
    auto res = ZN_TRY(net::http_request(req));
    auto answer = zn::json::read_json(res.body);
    // A body that is not JSON is reported as a decode failure naming the URL.
    if (!answer) return fail(AppError::Http(net::decode_failure_text(req.url)));
    return parse_volcano_result(*answer);
}

Result<std::vector<SubWord>> parse_volcano_result(const json& answer) {
    // Any string header message is treated as a failure before utterances are looked at; a missing
    // code shows as 0.
    if (const json* message = json_at(answer, {"header", "message"}); message && message->is_string())
        return fail(AppError::Message("火山识别失败 code=" + std::to_string(json_i64(json_at(answer, {"header", "code"})).value_or(0)) +
                                      ": " + message->get<std::string>()));
    std::vector<SubWord> words;
    const json* utterances = json_at(answer, {"result", "utterances"});
    if (utterances && utterances->is_array()) {
        for (const auto& u : *utterances) {
            const json* list = json_at(u, {"words"});
            if (!list || !list->is_array()) continue;
            for (const auto& w : *list) {
                const json* t = json_at(w, {"text"});
                std::string text = text::trim_unicode_ws(t && t->is_string() ? t->get_ref<const std::string&>() : "");
                double start = millis(json_at(w, {"start_time"}));
                double end = millis(json_at(w, {"end_time"}));
                // Missing times read as -1, so a missing start drops the word, and so does a
                // missing end, because start then exceeds end. Example: start 500 and end 800
                // become 0.5 s and 0.8 s.
                if (text.empty() || start < 0 || start > end) continue;
                words.push_back({std::move(text), start / 1000.0, end / 1000.0});
            }
        }
    }
    if (words.empty())
        return fail(AppError::Message("火山识别无词级结果（回包片段: " + text::utf8_prefix(zn::json::dump(answer), 200) + "）"));
    return words;
}

}  // namespace zn::asr
