/*
 * Blocking HTTP client built on libcurl's easy interface, with one handle per call.
 * perform_request checks the URL and headers, builds curl's header list, and collects the reply
 * into a Transfer through on_header and on_body. http_request buffers the body; http_stream passes
 * body bytes to StreamHooks and can watch for stalls through a multi handle. Each curl failure
 * becomes a one-line text built by with_url from the redacted URL. Once the final header block has
 * ended, the text says "request or response body error" rather than "error sending request".
 * global_init_once runs before each path that touches curl.
 */
#include "net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "logging/log.hpp"


namespace zn::net {

namespace {

// call_once runs curl_global_init exactly once, even when several threads make their first request
// at the same moment.
void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lengths are compared first, then each byte after tolower, so "content-type" equals
// "Content-Type". The unsigned char casts keep negative chars out of tolower.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Only spaces and tabs are trimmed at the front, and CR and LF are trimmed at the back as well.
// For example, the raw header line "X: y\r\n" becomes "X: y".
std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A header name is an HTTP token.
bool header_name_ok(std::string_view name) {
    // An empty name, a control byte, a space, DEL, any byte above 0x7f, or a listed separator
    // fails. "X-Key" passes; "X Key" fails at the space, because 0x20 counts as <= 0x20.
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (c <= 0x20 || c >= 0x7f) return false;
        if (std::string_view("\"(),/:;<=>?@[\\]{}").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return true;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Gives "" when the part is absent or curl fails. Curl's allocated copy is moved into a
// std::string and then freed with curl_free.
std::string url_part(CURLU* u, CURLUPart part) {
    char* out = nullptr;
    if (curl_url_get(u, part, &out, 0) != CURLUE_OK || !out) return {};
    std::string s(out);
    curl_free(out);
    return s;
}

struct ParsedUrl {
    std::string scheme;  // lower case
    std::string host;
    std::string shown;   // without user name and password
};

std::optional<ParsedUrl> parse_url(std::string_view url) {
    UrlHandle u(curl_url());
    if (!u) return std::nullopt;
    std::string text(url);
    if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    ParsedUrl p;
    p.scheme = url_part(u.get(), CURLUPART_SCHEME);
    p.host = url_part(u.get(), CURLUPART_HOST);
    curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
    p.shown = url_part(u.get(), CURLUPART_URL);
    return p;
}

// The check is purely textual on the host curl returned: "localhost", IPv6 ::1 with or without
// brackets, or any dotted address starting with 127.
bool is_loopback_host(std::string_view host) {
    return host == "localhost" || host == "[::1]" || host == "::1" || host.starts_with("127.");
}

std::string with_url(std::string_view kind, std::string_view shown_url, std::string_view detail = {}) {
    std::string s(kind);
    if (!shown_url.empty()) s += fmt::format(" for url ({})", shown_url);
    if (!detail.empty()) s += fmt::format(": {}", detail);
    return s;
}

using Clock = std::chrono::steady_clock;

// Per-request state the curl callbacks reach through WRITEDATA and HEADERDATA. It lives on
// perform_request's stack for the whole transfer, and a null hooks pointer selects buffered mode.
struct Transfer {
    HttpResponse response;
    bool headers_done = false;  // the final response's header block has ended
    // Streamed replies only.
    const StreamHooks* hooks = nullptr;
    // report_head reads the status code through this handle while the transfer is still running.
    CURL* handle = nullptr;
    bool head_reported = false;
    bool stopped = false;       // a hook asked to stop
    // The header and body callbacks refresh this value, and perform_watched measures idle time
    // from it.
    Clock::time_point last_activity = Clock::now();
};

// Hands the final reply's head to on_head once; false when the transfer is to stop.
bool report_head(Transfer& t) {
    // After the first call this only reports whether a hook has already asked to stop.
    if (t.head_reported) return !t.stopped;
    t.head_reported = true;
    long status = 0;
    // The status is read at the first body byte, or at the end for a reply without a body. After
    // redirects, this is the final response's code.
    curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = status;
    t.response.reason = std::string(reason_phrase(status));
    if (t.hooks->on_head && !t.hooks->on_head(t.response)) t.stopped = true;
    return !t.stopped;
}

size_t stream_body(Transfer& t, std::string_view chunk) {
    t.last_activity = Clock::now();
    // Returning 0 instead of the chunk size makes curl abort with a write error. perform_request
    // then sees stopped and returns the reply instead of a failure.
    if (!report_head(t)) return 0;
    if (t.hooks->on_chunk && !t.hooks->on_chunk(chunk)) {
        t.stopped = true;
        return 0;
    }
    return chunk.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // In streamed mode the bytes never reach response.body. Otherwise they are appended, and size
    // * count is the byte count curl delivers.
    if (t->hooks) return stream_body(*t, std::string_view(data, size * count));
    t->response.body.append(data, size * count);
    return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->last_activity = Clock::now();
    std::string_view line(data, size * count);
    // Each status line starts a new header block, so headers from a redirect or a 1xx reply are
    // discarded and only the final response's headers remain.
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or an interim 1xx): start over.
        t->response.headers.clear();
        t->headers_done = false;
        return line.size();
    }
    std::string_view trimmed = trim_ows(line);
    if (trimmed.empty()) {
        // End of a header block; an interim 1xx block is followed by a new status line.
        t->headers_done = true;
        return line.size();
    }
    // Lines without a colon are ignored. Only the first colon splits the line, so "X: a:b" gives
    // name "X" and value "a:b".
    auto colon = trimmed.find(':');
    if (colon != std::string_view::npos)
        t->response.headers.emplace_back(std::string(trimmed.substr(0, colon)),
                                         std::string(trim_ows(trimmed.substr(colon + 1))));
    return line.size();
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// This runs after perform_request's own setopts, so it overrides them. The null encoding turns off
// the automatic decompression that "" enabled, and the redirect protocols narrow to https. A zero
// connect timeout is raised to 1 ms, because curl reads 0 as its default.
void apply_stream_options(CURL* c, const StreamHooks& hooks) {
    // Byte offsets of ranges and sizes of downloads are those of the file as stored.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);
    if (hooks.https_redirects_only) curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    if (hooks.connect_timeout)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::max<long>(1, static_cast<long>(hooks.connect_timeout->count())));
}

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// Runs the transfer like curl_easy_perform, but gives up (stalled = true) once
// nothing has arrived for the hooks' stall limit.
CURLcode perform_watched(CURL* c, Transfer& t, bool& stalled) {
    // With no stall limit this is the plain blocking perform. Otherwise the same easy handle is
    // driven through a multi handle so the idle time can be checked between polls.
    if (!t.hooks->stall_limit) return curl_easy_perform(c);
    const auto limit = *t.hooks->stall_limit;
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    // Failing to create or attach the multi handle is reported as CURLE_OUT_OF_MEMORY.
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    t.last_activity = Clock::now();
    // This stays CURLE_OK on a stall, so perform_request checks stalled before the return code.
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        // With nothing running, the done message of the single handle carries the transfer's real
        // result.
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
                if (msg->msg == CURLMSG_DONE) result = msg->data.result;
            break;
        }
        auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.last_activity);
        if (idle >= limit) {
            stalled = true;
            break;
        }
        // The poll waits for the time left before the limit, clamped to 1-100 ms. With a 5000 ms
        // limit, 4970 ms idle waits 30 ms, and 200 ms idle waits 100 ms.
        auto wait = std::clamp<long>(static_cast<long>((limit - idle).count()), 1, 100);
        curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait), nullptr);
    }
    // The easy handle is detached before the multi handle is freed. It is still owned by
    // perform_request, which reads the status from it afterwards.
    curl_multi_remove_handle(multi.get(), c);
    return result;
}

}  // namespace

// A linear scan where the first match wins, so of several headers sharing a name only the earliest
// is returned.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (iequals(n, name)) return v;
    return std::nullopt;
}

// Tab and bytes from 0x80 up are allowed. CR, LF and the other controls are refused, so a value
// cannot start a new header line.
bool header_value_ok(std::string_view value) {
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    return true;
}

// This initializes curl itself because it can be called before any request. It returns "" when the
// URL cannot be parsed.
std::string redact_url(std::string_view url) {
    global_init_once();
    auto p = parse_url(url);
    return p ? p->shown : std::string();
}

// Unknown codes give "", and callers then print the number alone.
std::string_view reason_phrase(long status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 102: return "Processing";
        case 103: return "Early Hints";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 207: return "Multi-Status";
        case 208: return "Already Reported";
        case 226: return "IM Used";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return "";
    }
}

// Every status below 500 is labelled a client error. 429 gives "HTTP status client error (429 Too
// Many Requests) for url (...)", and an unlisted 499 gives "HTTP status client error (499) for url
// (...)".
std::string status_failure_text(long status, std::string_view url) {
    std::string_view kind = status < 500 ? "HTTP status client error" : "HTTP status server error";
    std::string_view reason = reason_phrase(status);
    std::string head = reason.empty() ? fmt::format("{} ({})", kind, status)
                                      : fmt::format("{} ({} {})", kind, status, reason);
    return with_url(head, redact_url(url));
}

// Body failures are recognised by the Http kind and the exact text prefix that perform_request
// writes, so rewording that text breaks this check.
bool is_body_failure(const AppError& e) {
    return e.kind() == AppError::Kind::Http && e.text().starts_with("request or response body error");
}

std::string decode_failure_text(std::string_view url) {
    return with_url("error decoding response body", redact_url(url));
}

std::string decode_failure_text(std::string_view url, std::string_view detail) {
    return with_url("error decoding response body", redact_url(url), detail);
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// Only 400-599 fail; 1xx, 3xx and codes outside those ranges count as success here.
Status check_status(const HttpResponse& response, std::string_view url) {
    if (response.status >= 400 && response.status <= 599)
        return fail(AppError::Http(status_failure_text(response.status, url)));
    return {};
}

static Result<HttpResponse> perform_request(const HttpRequest& request, const StreamHooks* hooks) {
    global_init_once();

    auto parsed = parse_url(request.url);
    // No URL goes into the text, since an unparseable URL has no redacted form.
    if (!parsed) return fail(AppError::Http("builder error"));
    const std::string& shown = parsed->shown;
    if (parsed->scheme != "http" && parsed->scheme != "https")
        return fail(AppError::Http(with_url("builder error", shown, "URL scheme is not allowed")));

    bool has_authorization = false;
    for (const auto& [name, value] : request.headers) {
        if (!header_name_ok(name))
            return fail(AppError::Http(with_url("builder error", shown, "invalid header name")));
        if (!header_value_ok(value))
            return fail(AppError::Http(with_url("builder error", shown, fmt::format("invalid header value ({})", name))));
        if (iequals(name, "Authorization")) has_authorization = true;
    }
    if (request.content_type && !header_value_ok(*request.content_type))
        return fail(AppError::Http(with_url("builder error", shown, "invalid header value (Content-Type)")));

    // This only warns; the request is still sent.
    if ((has_authorization || request.carries_key) && parsed->scheme == "http" && !is_loopback_host(parsed->host))
        zn::logging::warn("zentrik_lib::net", "API key sent over plain http to a non-loopback host",
                          {{"url", shown}});

    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) return fail(AppError::Http(with_url("builder error", shown)));
    CURL* c = curl.get();

    std::unique_ptr<curl_slist, ListDeleter> list;
    // curl_slist_append hands back the list head, or null with the old list untouched. Releasing
    // first matters: for a non-empty list the head is the same pointer, and reset with the pointer
    // it already holds would free the list.
    auto add_header = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(list.get(), line.c_str());
        if (next) {
            (void)list.release();
            list.reset(next);
        }
        return next != nullptr;
    };
    bool has_content_type = false;
    for (const auto& [name, value] : request.headers) {
        if (iequals(name, "Content-Type")) has_content_type = true;
        // "Name;" is curl's way of sending a header with an empty value.
        add_header(value.empty() ? name + ";" : name + ": " + value);
    }
    if (request.content_type) {
        add_header("Content-Type: " + *request.content_type);
        has_content_type = true;
    }
    // No invented content type for a body sent as plain bytes, and no
    // "Expect: 100-continue" round trip.
    if (!has_content_type) add_header("Content-Type:");
    add_header("Expect:");

    Transfer transfer;
    transfer.hooks = hooks;
    transfer.handle = c;
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // Both the initial URL and redirects are limited to http and https, at most 10 hops. Peer and
    // host verification are on. NOSIGNAL keeps curl from using signals for timeouts in worker
    // threads. "" for ACCEPT_ENCODING asks for every encoding curl supports and decodes replies
    // automatically.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    // The callbacks get the address of the local transfer, which stays valid until perform
    // returns.
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    if (request.timeout) {
        // curl takes 0 as "no limit"; a zero limit still means "at once".
        long ms = std::max<long>(1, static_cast<long>(request.timeout->count()));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, ms);
    }

    const std::string& method = request.method;
    // A GET with a body falls through to the custom-method branch so the body is sent. HEAD sets
    // NOBODY and ignores any body. POST always sets fields, even with size 0. Other methods such
    // as "DELETE" send a body only when it is non-empty.
    if (method == "GET" && request.body.empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        if (method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (method == "POST" || !request.body.empty()) {
            // The size is given explicitly so binary bodies are not measured with strlen. The
            // bytes are read from request.body during the transfer.
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        }
    }

    if (hooks) apply_stream_options(c, *hooks);

    bool stalled = false;
    CURLcode rc = hooks ? perform_watched(c, transfer, stalled) : curl_easy_perform(c);
    if (hooks) {
        // The stall check comes first, because a stalled transfer returns CURLE_OK.
        if (stalled)
            return fail(AppError::Http(with_url(
                transfer.headers_done ? "request or response body error" : "error sending request", shown,
                fmt::format("no data received for {} ms", hooks->stall_limit->count()))));
        // A hook's stop leaves curl with a write error, but the call still succeeds with the head
        // recorded so far and an empty body.
        if (transfer.stopped) return std::move(transfer.response);
        // With https_redirects_only set, curl refuses a redirect to plain http as an unsupported
        // protocol, and that is reported as a redirect failure.
        if (rc == CURLE_UNSUPPORTED_PROTOCOL && hooks->https_redirects_only)
            return fail(AppError::Http(with_url("error following redirect", shown, "redirect to a non-https address refused")));
        // This makes sure on_head is called once even when no body byte ever arrived, as with a
        // 204 reply.
        if (rc == CURLE_OK) report_head(transfer);  // a reply without body
    }
    // headers_done picks the kind. A timeout after the final headers gives "request or response
    // body error for url (...): operation timed out", and one before them gives "error sending
    // request".
    if (rc != CURLE_OK) {
        switch (rc) {
            case CURLE_OPERATION_TIMEDOUT:
                return fail(AppError::Http(with_url(
                    transfer.headers_done ? "request or response body error" : "error sending request", shown,
                    "operation timed out")));
            case CURLE_TOO_MANY_REDIRECTS:
                return fail(AppError::Http(with_url("error following redirect", shown)));
            case CURLE_URL_MALFORMAT:
            case CURLE_UNSUPPORTED_PROTOCOL:
                return fail(AppError::Http(with_url("builder error", shown)));
            case CURLE_PARTIAL_FILE:
            case CURLE_RECV_ERROR:
            case CURLE_BAD_CONTENT_ENCODING:
            case CURLE_WRITE_ERROR:
                if (transfer.headers_done)
                    return fail(AppError::Http(with_url("request or response body error", shown)));
                [[fallthrough]];
            default:
                return fail(AppError::Http(with_url("error sending request", shown)));
        }
    }
    // After a finished transfer, curl reports the last response's code, which is the one after any
    // redirects.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = status;
    transfer.response.reason = std::string(reason_phrase(status));
    return std::move(transfer.response);
}

Result<HttpResponse> http_request(const HttpRequest& request) { return perform_request(request, nullptr); }

Result<HttpResponse> http_stream(const HttpRequest& request, const StreamHooks& hooks) {
    return perform_request(request, &hooks);
}

}  // namespace zn::net
