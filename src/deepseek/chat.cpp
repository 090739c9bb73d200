/*
 * Sends one chat-completions request: the caller's body is adjusted for a few providers, posted
 * with the key as a bearer token, and the reply is decoded strictly until the first choice's text
 * is found. A reply that fails to decode and a decoded reply without text are reported as
 * different errors.
 */
#include "deepseek/chat.hpp"

#include <fmt/format.h>

#include "deepseek/reply_json.hpp"
#include "json/json_write.hpp"
#include "net/http_client.hpp"

namespace zn::deepseek {

namespace {

constexpr std::uint64_t kMiniMaxMaxTokens = 49152;
// Registrable domain of the Zhipu GLM API host.
constexpr std::string_view kZhipuDomain = "bigmodel.cn";

// choices[0].message.content of a ChatResponse; the outer optional is empty
// when the reply is no ChatResponse.
Result<std::optional<std::string>> first_choice_content(const json::Document& doc) {
    // An empty `choices` array decodes without error but leaves the answer empty, which
    // chat_completion reports as missing content.
    auto top = ZN_TRY(record_fields(doc, doc.value(), "ChatResponse", {"choices"}));
    if (!top[0]) return fail(AppError::Json("missing field `choices`"));
    if (!top[0]->is_array()) return fail(AppError::Json("invalid type, expected a sequence"));
    std::optional<std::string> first;
    bool seen = false;
    for (const auto& choice : *top[0]) {
        // Every choice must decode, not only the first.
        auto c = ZN_TRY(record_fields(doc, choice, "ChatChoice", {"message"}));
        if (!c[0]) return fail(AppError::Json("missing field `message`"));
        auto m = ZN_TRY(record_fields(doc, *c[0], "ChatMessage", {"content"}));
        auto content = ZN_TRY(optional_string(m[0], "content"));
        // Only the first choice's content is kept, so a choice without text empties the answer
        // only when it is the first.
        if (!seen) first = std::move(content);
        seen = true;
    }
    return first;
}

}  // namespace

double chat_time_factor(std::string_view model) { return model.starts_with("MiniMax-M") ? 5.0 : 0.5; }

nlohmann::json adjust_chat_body(const LlmProvider& provider, nlohmann::json body) {
    const std::string& model = provider.model;
    // The provider counts as Zhipu when its address contains the domain anywhere.
    bool zhipu_glm5 = provider.url.find(kZhipuDomain) != std::string::npos && model.starts_with("glm-5");
    if (body.is_object() && (zhipu_glm5 || model.starts_with("mimo-")))
        body["thinking"] = nlohmann::json{{"type", "disabled"}};
    if (body.is_object() && model.starts_with("MiniMax-M")) {
        auto it = body.find("max_tokens");
        // An existing max_tokens is kept only when it is an integer above 49152; a smaller,
        // missing, negative, fractional or non-number value becomes 49152. So the 8192 sent for
        // sentence building is raised to 49152, while 65536 would stay.
        bool keep = it != body.end() &&
                    ((it->is_number_unsigned() && it->get<std::uint64_t>() > kMiniMaxMaxTokens) ||
                     (it->is_number_integer() && !it->is_number_unsigned() &&
                      it->get<std::int64_t>() > static_cast<std::int64_t>(kMiniMaxMaxTokens)));
        if (!keep) body["max_tokens"] = kMiniMaxMaxTokens;
    }
    return body;
}

Result<std::string> chat_completion(const LlmProvider& provider, const nlohmann::json& body,
                                    std::uint64_t timeout_secs) {
    // One billion seconds is 10^12 ms, well inside the range of the milliseconds count.
    constexpr std::uint64_t kMaxSecs = 1'000'000'000;  // keeps the milliseconds in range
    return chat_completion(provider, body, std::chrono::seconds(std::min(timeout_secs, kMaxSecs)));
}

Result<std::string> chat_completion(const LlmProvider& provider, const nlohmann::json& body,
                                    std::chrono::milliseconds time_limit) {
    net::HttpRequest request;
    request.method = "POST";
    request.url = provider.url;
    request.headers = {{"Authorization", "Bearer " + provider.api_key}};
    request.content_type = "application/json";
    request.body = json::dump(adjust_chat_body(provider, body));
    request.timeout = time_limit;

    auto response = ZN_TRY(net::http_request(request));
    ZN_CHECK(net::check_status(response, provider.url));
    // An unparsable body and a body that does not decode as a ChatResponse both give the same HTTP
    // decode text; only a decoded reply without text gives the Llm error.
    auto doc = json::read_document(response.body);
    if (!doc) return fail(AppError::Http(net::decode_failure_text(provider.url)));
    auto content = first_choice_content(*doc);
    if (!content) return fail(AppError::Http(net::decode_failure_text(provider.url)));
    if (!*content) return fail(AppError::Llm(fmt::format("{} 响应缺少 choices[0].message.content", provider.name)));
    return std::move(**content);
}

}  // namespace zn::deepseek
