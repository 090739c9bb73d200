// Which endpoint, model and key each configured chat provider resolves to.
#include "deepseek/provider.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zd = zn::deepseek;

namespace {

// Builds a config in which only the semantic-model fields are set, then resolves it.
zn::Result<zd::LlmProvider> resolve(std::string provider, std::string base = {}, std::string model = {}) {
    zn::AppConfig config;
    config.semantic.provider = std::move(provider);
    config.semantic.custom_base = std::move(base);
    config.semantic.custom_model = std::move(model);
    return zd::resolve_llm_provider(config);
}

}  // namespace

TEST(ResolveProvider, FixedProvidersGoThroughTheEndpointTable) {
    ::setenv("ZNTK_ENDPOINT_DEEPSEEK", "http://127.0.0.1:9/", 1);
    ::setenv("ZNTK_ENDPOINT_BAILIAN", "http://127.0.0.1:8", 1);
    // setenv with overwrite 1 changes the process environment for the rest of the test run.
    for (auto [var, key] : {std::pair{"DEEPSEEK_API_KEY", " ds "}, {"MINIMAX_API_KEY", "mm"},
                            {"ALIYUN_BAILIAN_API_KEY", "al"}, {"MIMO_API_KEY", "mi"}, {"ZHIPU_API_KEY", "zp"}})
        ::setenv(var, key, 1);
    struct Case {
        std::string id, name, url, model, key;
    };
    // Keys are passed through untrimmed (" ds " stays), while the MiniMax, MiMo and Zhipu
    // addresses shown here are fixed.
    for (const auto& c : std::vector<Case>{
             {"deepseek", "DeepSeek", "http://127.0.0.1:9/v1/chat/completions", "deepseek-chat", " ds "},
             {"minimax", "MiniMax", "https://api.minimaxi.com/v1/text/chatcompletion_v2", "MiniMax-M2.1", "mm"},
             {"qwen", "通义千问", "http://127.0.0.1:8/compatible-mode/v1/chat/completions", "qwen3-max", "al"},
             {"mimo", "小米MiMo", "https://api.xiaomimimo.com/v1/chat/completions", "mimo-v2.5-pro", "mi"},
             {"zhipu", "智谱GLM", "https://open.bigmodel.cn/api/paas/v4/chat/completions", "glm-5.1", "zp"},
             // Unknown ids, other letter case, a leading blank and the empty id mean DeepSeek.
             {"Qwen", "DeepSeek", "http://127.0.0.1:9/v1/chat/completions", "deepseek-chat", " ds "},
             {" qwen", "DeepSeek", "http://127.0.0.1:9/v1/chat/completions", "deepseek-chat", " ds "},
             {"", "DeepSeek", "http://127.0.0.1:9/v1/chat/completions", "deepseek-chat", " ds "},
         }) {
        auto p = resolve(c.id);
        ASSERT_TRUE(p) << c.id;
        EXPECT_EQ(p->name, c.name) << c.id;
        EXPECT_EQ(p->url, c.url) << c.id;
        EXPECT_EQ(p->model, c.model) << c.id;
        EXPECT_EQ(p->api_key, c.key) << c.id;
    }
}

TEST(ResolveProvider, MissingKeysNameTheProvider) {
    struct Case {
        std::string id, word;
    };
    for (const auto& c : std::vector<Case>{{"deepseek", "DeepSeek"},
                                           {"minimax", "MiniMax"},
                                           {"qwen", "通义千问（复用阿里云百炼）"},
                                           {"mimo", "小米 MiMo"},
                                           {"zhipu", "智谱"},
                                           {"custom", "自定义语义模型"}}) {
        // Custom is given a base address and a model so that its settings check passes and the key
        // check is reached.
        auto p = resolve(c.id, "http://h/v1", "m");
        ASSERT_FALSE(p) << c.id;
        // The provider's word in this message can differ from its display name, for example "小米
        // MiMo" against "小米MiMo".
        EXPECT_EQ(zn::app_error_text(p.error()),
                  "llm: 缺少 " + c.word + " 的 API Key（去「设置 → API Key / 令牌」录入）");
    }
}

TEST(ResolveProvider, CustomEndpointIsNormalised) {
    ::setenv("CUSTOM_LLM_API_KEY", "ck", 1);
    struct Case {
        std::string base, model, url, trimmed_model;
    };
    // Custom base addresses are trimmed of blanks and trailing slashes, and "/chat/completions" is
    // appended unless the address already ends with it. The model name is trimmed too.
    for (const auto& c : std::vector<Case>{
             {" https://llm.example/v1/ ", " my-model\t", "https://llm.example/v1/chat/completions", "my-model"},
             {"https://llm.example/v1/chat/completions///", "m", "https://llm.example/v1/chat/completions", "m"},
             {"http://10.0.0.2:8000", "m", "http://10.0.0.2:8000/chat/completions", "m"},
         }) {
        auto p = resolve("custom", c.base, c.model);
        ASSERT_TRUE(p) << c.base;
        EXPECT_EQ(p->name, "自定义");
        EXPECT_EQ(p->url, c.url);
        EXPECT_EQ(p->model, c.trimmed_model);
        EXPECT_EQ(p->api_key, "ck");
    }
}

TEST(ResolveProvider, IncompleteCustomSettingsFailBeforeTheKeyLookup) {
    ::setenv("CUSTOM_LLM_API_KEY", "ck", 1);
    const std::string msg = "llm: 自定义语义模型需填 base_url 与模型名（设置 → 语义模型）";
    // "///" counts as empty once its slashes are stripped, and a blank model fails as well.
    for (auto [base, model] : {std::pair{"   ", "m"}, {"///", "m"}, {"http://h", " "}, {"", ""}}) {
        auto p = resolve("custom", base, model);
        ASSERT_FALSE(p);
        EXPECT_EQ(zn::app_error_text(p.error()), msg);
    }
    ::unsetenv("CUSTOM_LLM_API_KEY");
    auto p = resolve("custom", " ", "m");
    ASSERT_FALSE(p);
    EXPECT_EQ(zn::app_error_text(p.error()), msg);
}
