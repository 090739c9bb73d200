#pragma once
// The base address (scheme and host, no trailing slash) of every cloud
// service. ZNTK_ENDPOINT_<NAME> in the environment replaces one entry, which
// is how tests reach fake services on 127.0.0.1.
#include <string>
#include <string_view>

namespace zn::endpoints {

// Names of the table's entries.
inline constexpr std::string_view DEEPSEEK = "DEEPSEEK";        // chat
inline constexpr std::string_view MINIMAX = "MINIMAX";          // chat, synthesis, upload, cloning
inline constexpr std::string_view BAILIAN = "BAILIAN";          // Qwen chat, CosyVoice synthesis (HTTPS)
inline constexpr std::string_view DASHSCOPE_WS = "DASHSCOPE_WS";// Paraformer recognition (WebSocket)
inline constexpr std::string_view MIMO = "MIMO";                // chat
inline constexpr std::string_view ZHIPU = "ZHIPU";              // chat
inline constexpr std::string_view VOLCANO = "VOLCANO";          // flash recognition, synthesis
inline constexpr std::string_view EDGE_WS = "EDGE_WS";          // read-aloud synthesis (WebSocket)
inline constexpr std::string_view EDGE = "EDGE";                // read-aloud voice list (HTTPS)
inline constexpr std::string_view MAKER = "MAKER";              // tool downloads, update feed, web pages
inline constexpr std::string_view HF_MIRROR = "HF_MIRROR";      // model hub mirror
inline constexpr std::string_view HF = "HF";                    // model hub

// The base address of `name`; an unknown name gives an empty text.
std::string base(std::string_view name);

}  // namespace zn::endpoints
