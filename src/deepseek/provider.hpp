#pragma once
// The chat model of a job: which endpoint, model and key every language-model
// request uses. Resolved once per job from the configuration.
#include <string>

#include "config_store/app_config.hpp"
#include "core/error.hpp"

namespace zn::deepseek {

struct LlmProvider {
    std::string name;     // display name, used in messages
    std::string url;      // full chat-completions endpoint
    std::string model;    // sent in every request body
    std::string api_key;  // as stored, not trimmed
};

// From config.semantic (provider, custom_base, custom_model) and the key
// store. An unknown provider id means DeepSeek. Fails with AppError::Llm when
// the custom endpoint is incomplete or the provider's key is missing.
Result<LlmProvider> resolve_llm_provider(const AppConfig& config);

}  // namespace zn::deepseek
