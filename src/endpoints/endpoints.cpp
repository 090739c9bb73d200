/*
 * Maps each service name to its base address. An environment variable overrides the built-in
 * table, and its value has trailing slashes removed so that callers can append paths starting with
 * "/".
 */
#include "endpoints/endpoints.hpp"

#include <array>
#include <cstdlib>
#include <utility>

namespace zn::endpoints {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTable{{
    {DEEPSEEK, "https://api.deepseek.com"},
    {MINIMAX, "https://api.minimaxi.com"},
    {BAILIAN, "https://dashscope.aliyuncs.com"},
    {DASHSCOPE_WS, "wss://dashscope.aliyuncs.com"},
    {MIMO, "https://api.xiaomimimo.com"},
    {ZHIPU, "https://open.bigmodel.cn"},
    {VOLCANO, "https://openspeech.bytedance.com"},
    {EDGE_WS, "wss://speech.platform.bing.com"},
    {EDGE, "https://speech.platform.bing.com"},
    {MAKER, "https://zentrik.app"},
    {HF_MIRROR, "https://hf-mirror.com"},
    {HF, "https://huggingface.co"},
}};

}  // namespace

std::string base(std::string_view name) {
    std::string var = "ZNTK_ENDPOINT_" + std::string(name);
    // An empty variable counts as unset, so it cannot blank out an entry.
    if (const char* v = std::getenv(var.c_str()); v && *v) {
        std::string s(v);
        while (!s.empty() && s.back() == '/') s.pop_back();
        return s;
    }
    for (const auto& [n, url] : kTable)
        if (n == name) return std::string(url);
    return {};
}

}  // namespace zn::endpoints
