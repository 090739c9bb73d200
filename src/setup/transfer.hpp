#pragma once
// What every transfer of a setup run shares: the client's settings and the
// "HTTP <code> <reason>" text of an unusable status.
#include <chrono>
#include <string>

#include "net/http_client.hpp"

namespace zn::setup {

struct TransferSettings {
    std::string user_agent;                                  // app_user_agent()
    std::chrono::milliseconds connect_timeout{15'000};
    std::chrono::milliseconds stall_limit{60'000};           // nothing arrives this long: the attempt fails
};

// The settings of a real run.
TransferSettings default_transfer_settings();

// A GET of `url` with the user agent.
net::HttpRequest get_request(const std::string& url, const TransferSettings& settings);
// Hooks carrying the connect timeout, the stall limit and https-only redirects.
net::StreamHooks transfer_hooks(const TransferSettings& settings);

// "HTTP 404 Not Found" (the reason left out when the status has none).
std::string http_status_text(const net::HttpResponse& head);

}  // namespace zn::setup
