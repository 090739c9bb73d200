// test_semantic_llm: one small chat request with the settings shown in the
// dialog, checked for the fixed JSON answer it asks for.
#include <chrono>

#include <fmt/format.h>

#include "commands/args.hpp"
#include "commands/config.hpp"
#include "config_store/store.hpp"
#include "deepseek/chat.hpp"
#include "deepseek/reply_json.hpp"
#include "json/json_document.hpp"

namespace zn::commands {

namespace {

constexpr std::uint64_t PING_TIMEOUT_SECS = 180;

bool is_pong(const nlohmann::json& v) {
    if (!v.is_object()) return false;
    auto it = v.find("pong");
    return it != v.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

nlohmann::json ping_request(const std::string& model) {
    nlohmann::json body;
    body["max_tokens"] = 50;
    body["messages"] = nlohmann::json::array({
        {{"role", "system"}, {"content", "你只输出 JSON，不要解释。"}},
        {{"role", "user"}, {"content", "请只输出这个 JSON：{\"pong\": true}"}},
    });
    body["model"] = model;
    body["temperature"] = 0.0;
    return body;
}

std::string connection_ok_text(std::string_view name, std::string_view model, float secs) {
    return fmt::format("{}（{}）连通正常，往返 {:.1f}s", name, model, secs);
}

Result<nlohmann::ordered_json> cmd_test_semantic_llm(const Call& call) {
    std::string provider_id = ZN_TRY(arg_text(call, "provider"));
    std::string custom_base = ZN_TRY(arg_text(call, "customBase"));
    std::string custom_model = ZN_TRY(arg_text(call, "customModel"));

    // A copy for this test only; nothing is saved.
    AppConfig cfg = ZN_TRY(load_app_config());
    cfg.semantic.provider = std::move(provider_id);
    cfg.semantic.custom_base = std::move(custom_base);
    cfg.semantic.custom_model = std::move(custom_model);
    auto provider = ZN_TRY(deepseek::resolve_llm_provider(cfg));

    auto started = std::chrono::steady_clock::now();
    std::string reply = ZN_TRY(deepseek::chat_completion(provider, ping_request(provider.model), PING_TIMEOUT_SECS));
    // The first JSON value found is the answer, even when a later form would hold the right one.
    auto value = ZN_TRY(deepseek::read_reply_record(std::string_view(reply), json::read_json));
    if (!is_pong(value))
        return fail(AppError::Llm(fmt::format("{} 回包格式异常: {}", provider.name, deepseek::first_chars(reply, 120))));
    std::chrono::duration<float> elapsed = std::chrono::steady_clock::now() - started;
    return connection_ok_text(provider.name, provider.model, elapsed.count());
}

}  // namespace zn::commands
