/*
 * Scores each model source by timing a ranged read of the start of its model.bin. Sources are
 * tested one after another, and the scores go to rank_sources.
 */
#include "setup/speed_test.hpp"

#include <algorithm>
#include <chrono>

#include "setup/items.hpp"
#include "text/utf8.hpp"

namespace zn::setup {

std::uint64_t source_score(const std::string& source, const TransferSettings& settings) {
    auto started = std::chrono::steady_clock::now();
    net::HttpRequest req = get_request(source + "/model.bin", settings);
    // The range end is inclusive, so "bytes=0-2000000" asks for exactly kSpeedTestBytes bytes.
    req.headers.emplace_back("Range", "bytes=0-" + std::to_string(kSpeedTestBytes - 1));
    std::uint64_t received = 0;
    net::StreamHooks hooks = transfer_hooks(settings);
    hooks.on_head = [](const net::HttpResponse& head) { return net::is_success(head.status); };
    hooks.on_chunk = [&](std::string_view chunk) {
        // A source that ignores the range sends the whole model: stop at the asked length.
        received = std::min<std::uint64_t>(kSpeedTestBytes, received + chunk.size());
        return received < kSpeedTestBytes;
    };
    auto resp = net::http_stream(req, hooks);
    if (!resp || !net::is_success(resp->status)) return 0;
    // The time includes connecting and is at least 1 ms, so an instant reply cannot divide by
    // zero. For example, 2,000,001 bytes in 2 s scores about 1,000,000.
    double secs = std::max(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 0.001);
    return text::saturating_u64(static_cast<double>(received) / secs);
}

std::vector<std::string> rank_by_speed(const std::vector<std::string>& sources, const TransferSettings& settings) {
    std::vector<std::uint64_t> scores;
    for (const auto& s : sources) scores.push_back(source_score(s, settings));
    return rank_sources(sources, scores);
}

}  // namespace zn::setup
