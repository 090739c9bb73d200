/*
 * Turns the semantic-model settings into the address, model and key used for chat requests. A
 * "custom" provider takes its trimmed base address and model name from the configuration. Any
 * other id picks a row of a fixed table, whose endpoint entry is resolved through the endpoints
 * table and joined with the row's path. Both routes fetch the key through key_for, which turns a
 * missing key into an error naming the provider.
 */
#include "deepseek/provider.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "config_store/api_keys.hpp"
#include "endpoints/endpoints.hpp"
#include "text/utf8.hpp"

namespace zn::deepseek {

namespace {

struct ProviderRow {
    std::string_view id;
    std::string_view name;
    std::string_view endpoint;  // entry of the endpoint table
    std::string_view path;
    std::string_view model;
    std::string_view key_id;
    std::string_view key_word;  // names the provider in the missing-key message
};

// The first row doubles as the fallback for an id that matches no row, so it must stay the
// DeepSeek entry.
constexpr std::array<ProviderRow, 5> kFixed{{
    {"deepseek", "DeepSeek", endpoints::DEEPSEEK, "/v1/chat/completions", "deepseek-chat", "deepseek", "DeepSeek"},
    {"minimax", "MiniMax", endpoints::MINIMAX, "/v1/text/chatcompletion_v2", "MiniMax-M2.1", "minimax", "MiniMax"},
    {"qwen", "通义千问", endpoints::BAILIAN, "/compatible-mode/v1/chat/completions", "qwen3-max", "aliyun",
     "通义千问（复用阿里云百炼）"},
    {"mimo", "小米MiMo", endpoints::MIMO, "/v1/chat/completions", "mimo-v2.5-pro", "mimo", "小米 MiMo"},
    {"zhipu", "智谱GLM", endpoints::ZHIPU, "/api/paas/v4/chat/completions", "glm-5.1", "zhipu", "智谱"},
}};

// key_word goes only into the message, so that the user is told which key to enter.
Result<std::string> key_for(std::string_view key_id, std::string_view key_word) {
    if (auto key = lookup_api_key(key_id)) return *key;
    return fail(AppError::Llm(fmt::format("缺少 {} 的 API Key（去「设置 → API Key / 令牌」录入）", key_word)));
}

}  // namespace

Result<LlmProvider> resolve_llm_provider(const AppConfig& config) {
    const auto& semantic = config.semantic;
    if (semantic.provider == "custom") {
        // Slashes at the end are dropped so that the suffix check below and the joined address
        // never produce "//".
        std::string base = text::trim_unicode_ws(semantic.custom_base);
        while (!base.empty() && base.back() == '/') base.pop_back();
        std::string model = text::trim_unicode_ws(semantic.custom_model);
        if (base.empty() || model.empty())
            return fail(AppError::Llm("自定义语义模型需填 base_url 与模型名（设置 → 语义模型）"));
        std::string url = base.ends_with("/chat/completions") ? base : fmt::format("{}/chat/completions", base);
        std::string key = ZN_TRY(key_for("custom_llm", "自定义语义模型"));
        return LlmProvider{"自定义", std::move(url), std::move(model), std::move(key)};
    }
    // The loop has no break, so the last matching row wins; the ids in the table are distinct, so
    // at most one row matches.
    const ProviderRow* row = &kFixed[0];
    for (const auto& r : kFixed)
        if (r.id == semantic.provider) row = &r;
    std::string key = ZN_TRY(key_for(row->key_id, row->key_word));
    return LlmProvider{std::string(row->name), endpoints::base(row->endpoint) + std::string(row->path),
                       std::string(row->model), std::move(key)};
}

}  // namespace zn::deepseek
