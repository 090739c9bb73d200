/*
 * Builds the request and stream hooks each setup transfer starts from, and turns an unusable
 * status into text.
 */
#include "setup/transfer.hpp"

#include <fmt/format.h>

#include "setup/user_agent.hpp"

namespace zn::setup {

TransferSettings default_transfer_settings() { return {.user_agent = app_user_agent()}; }

net::HttpRequest get_request(const std::string& url, const TransferSettings& settings) {
    net::HttpRequest req;
    req.url = url;
    req.headers.emplace_back("User-Agent", settings.user_agent);
    return req;
}

net::StreamHooks transfer_hooks(const TransferSettings& settings) {
    net::StreamHooks hooks;
    hooks.connect_timeout = settings.connect_timeout;
    hooks.stall_limit = settings.stall_limit;
    // Redirects to anything but https are refused for every transfer built from these hooks.
    hooks.https_redirects_only = true;
    return hooks;
}

std::string http_status_text(const net::HttpResponse& head) {
    // An empty reason gives "HTTP 404" with no trailing space.
    if (head.reason.empty()) return fmt::format("HTTP {}", head.status);
    return fmt::format("HTTP {} {}", head.status, head.reason);
}

}  // namespace zn::setup
