#pragma once
// The one HTTP client of the program (libcurl underneath; curl stays in
// http_client.cpp). Blocking: call it from a job or worker thread. Every call
// makes its own connection; nothing is shared between calls.
//
// http:// and https:// are accepted; TLS always verifies the peer's
// certificate and host name. Redirects are followed (at most 10, http and
// https only). Header values with control characters are refused before
// anything is sent.
//
// Failure texts are one line, in the form
//   "<kind> for url (<url without user name or password>)[: <detail>]"
// with <kind> one of "builder error", "error sending request", "error
// following redirect", "request or response body error", "error decoding
// response body", "error upgrading connection" or a status text such as
// "HTTP status client error (429 Too Many Requests)". A request that runs out
// of time ends with ": operation timed out". They are carried by
// AppError::Http.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace zn::net {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;                         // bytes, sent as they are (none for an empty GET)
    std::optional<std::string> content_type;  // sent as "Content-Type" when set
    // Limit of the whole request, reply body included; none = no limit.
    std::optional<std::chrono::milliseconds> timeout;
    // Set when the request carries a secret somewhere other than an
    // "Authorization" header (a key in another header, the query or the body):
    // a warning is logged when it would go in clear to a non-loopback host.
    bool carries_key = false;
};

struct HttpResponse {
    long status = 0;
    std::string reason;      // the status code's standard reason phrase ("" when it has none)
    HttpHeaders headers;     // of the final response, in arrival order, names as sent
    std::string body;

    // The first header of that name (compared case-insensitively).
    std::optional<std::string> header(std::string_view name) const;
};

// Sends one request and reads the whole reply. Any status is a reply; use
// check_status to turn 400-599 into a failure.
Result<HttpResponse> http_request(const HttpRequest& request);

// Whether the status is a success (200-299).
bool is_success(long status);

// AppError::Http with the status text when the status is 400-599, else success.
Status check_status(const HttpResponse& response, std::string_view url);

// "HTTP status client error (404 Not Found) for url (...)" and the like.
std::string status_failure_text(long status, std::string_view url);

// Whether a failure of http_request came while the reply body was being read
// (the request had been answered).
bool is_body_failure(const AppError& e);

// "error decoding response body for url (...)" for a reply the caller cannot decode.
std::string decode_failure_text(std::string_view url);

// The standard reason phrase of a status code, "" when it has none.
std::string_view reason_phrase(long status);

// The URL as it may be shown or logged: user name and password removed.
// A URL that cannot be parsed gives "".
std::string redact_url(std::string_view url);

// Whether a header value may be sent: no control characters but tab.
bool header_value_ok(std::string_view value);

// "error decoding response body for url (...): <detail>".
std::string decode_failure_text(std::string_view url, std::string_view detail);

// A streamed reply (downloads): the body goes to on_chunk piece by piece as it
// arrives instead of into the reply, and is never decompressed.
struct StreamHooks {
    // Called once with the final reply's status, reason and headers, before
    // any body byte (also for a reply without body). false stops the transfer.
    std::function<bool(const HttpResponse& head)> on_head;
    // Each piece of the body as it arrives. false stops the transfer.
    std::function<bool(std::string_view chunk)> on_chunk;
    // Limit of establishing the connection alone; none = curl's default.
    std::optional<std::chrono::milliseconds> connect_timeout;
    // The transfer fails when nothing arrives for this long; none = no limit.
    std::optional<std::chrono::milliseconds> stall_limit;
    // Redirects are followed only to https addresses (a downloaded file must
    // not come from a place reached in clear).
    bool https_redirects_only = false;
};

// Sends one request and streams the reply through `hooks`. A transfer that a
// hook stopped is no failure: the reply (status and headers, empty body) is
// answered. A stall fails with ": no data received for <n> ms".
Result<HttpResponse> http_stream(const HttpRequest& request, const StreamHooks& hooks);

}  // namespace zn::net
