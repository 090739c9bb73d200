#pragma once
// A chat model on the fake HTTP server, reached through the "custom" provider.
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "deepseek/provider.hpp"
#include "fakes/http_server.hpp"
#include "json/json_write.hpp"

namespace zn::test {

// A chat-completions reply whose first choice says `content`.
inline FakeResponse chat_reply(const std::string& content) {
    nlohmann::json body{{"id", "x"}, {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}};
    return FakeResponse::json(200, zn::json::dump(body));
}

struct FakeChatModel {
    FakeHttpServer server;
    deepseek::LlmProvider provider;

    explicit FakeChatModel(std::string model = "test-model") {
        ::setenv("CUSTOM_LLM_API_KEY", "sk-test", 1);
        AppConfig config;
        config.semantic.provider = "custom";
        config.semantic.custom_base = server.url("/v1");
        config.semantic.custom_model = model;
        provider = deepseek::resolve_llm_provider(config).value();
    }
};

}  // namespace zn::test
