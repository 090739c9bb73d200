#pragma once
// One chat-completions request: the body the caller built (with a few
// provider-specific adjustments), the key as a bearer token, and the text of
// the first choice. No retries here; callers decide.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "deepseek/provider.hpp"
#include "core/error.hpp"

namespace zn::deepseek {

// Scales the time limits of requests by their size: the slow "MiniMax-M…"
// models get 5.0, every other model 0.5.
double chat_time_factor(std::string_view model);

// The body as it is sent: "thinking" switched off for Zhipu glm-5 and MiMo
// models, "max_tokens" raised to 49152 for MiniMax-M models.
nlohmann::json adjust_chat_body(const LlmProvider& provider, nlohmann::json body);

// POSTs the body and answers choices[0].message.content unchanged. The time
// limit covers the whole request. Failures: AppError::Http with the HTTP
// client's text (sending, time limit, status 400-599, undecodable reply);
// AppError::Llm "<name> 响应缺少 choices[0].message.content".
Result<std::string> chat_completion(const LlmProvider& provider, const nlohmann::json& body,
                                    std::uint64_t timeout_secs);
Result<std::string> chat_completion(const LlmProvider& provider, const nlohmann::json& body,
                                    std::chrono::milliseconds time_limit);

}  // namespace zn::deepseek
