/*
 * Serves scripted HTTP/1.1 answers to the code under test. For each connection, serve reads one
 * request with a Content-Length or chunked body, records it under mu_ and wakes anyone waiting,
 * then answers with the next queued FakeResponse, or the handler's answer, or a 404. An answer can
 * be delayed, cut short, left stalled, or replaced by closing the connection. Delays and stalls
 * wait on the condition variable that the destructor signals after setting stopping_, so
 * destruction ends them. Every answer sent carries the full body's Content-Length and Connection:
 * close.
 */
#include "fakes/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "fakes/wire.hpp"
#include "net/http_client.hpp"

namespace zn::test {

using wire::fill;
using wire::iequals;
using wire::need;
using wire::send_all;
using wire::trim;

namespace {

// Position just after the next CRLF at or after `from`, reading as needed; npos on end of stream.
std::size_t line_end(int fd, std::string& buf, std::size_t from) {
    // Keeps reading into buf until a CRLF at or after `from` is buffered.
    for (;;) {
        auto p = buf.find("\r\n", from);
        if (p != std::string::npos) return p + 2;
        if (!fill(fd, buf)) return std::string::npos;
    }
}

bool read_request(int fd, RecordedRequest& req) {
    std::string buf;
    wire::Head head;
    // pos starts at 0, so the body is taken from the start of the buffer that read_head leaves
    // behind.
    if (!wire::read_head(fd, buf, head)) return false;
    req.method = std::move(head.method);
    req.target = std::move(head.target);
    // The path drops the query string; target keeps it.
    req.path = req.target.substr(0, req.target.find('?'));
    req.headers = std::move(head.headers);

    std::size_t pos = 0;
    auto te = req.header("Transfer-Encoding");
    // The chunked encoding is recognised after trimming and in any letter case.
    if (te && iequals(trim(*te), "chunked")) {
        for (;;) {
            std::size_t eol = line_end(fd, buf, pos);
            if (eol == std::string::npos) return false;
            // The hex size excludes the CRLF, so "1a\r\n" gives 26. A malformed size throws, and
            // serve catches it.
            std::size_t size = std::stoul(buf.substr(pos, eol - 2 - pos), nullptr, 16);
            pos = eol;
            if (size == 0) {
                // Trailers, then the closing empty line.
                for (;;) {
                    std::size_t e = line_end(fd, buf, pos);
                    if (e == std::string::npos) return false;
                    // A line that is only CRLF ends the trailers.
                    bool empty = e == pos + 2;
                    pos = e;
                    if (empty) return true;
                }
            }
            // Waits until the chunk data and its trailing CRLF are buffered; the CRLF itself is
            // skipped unchecked.
            if (!need(fd, buf, pos + size + 2)) return false;
            req.body.append(buf, pos, size);
            pos += size + 2;
        }
    }
    // Without a Content-Length header the body is empty.
    std::size_t length = 0;
    if (auto cl = req.header("Content-Length")) length = std::stoul(std::string(trim(*cl)));
    if (!need(fd, buf, pos + length)) return false;
    req.body = buf.substr(pos, length);
    return true;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    return wire::find_header(headers, name);
}

namespace {

FakeResponse with_body(int status, const char* content_type, std::string body) {
    FakeResponse r;
    r.status = status;
    r.headers = {{"Content-Type", content_type}};
    r.body = std::move(body);
    return r;
}

}  // namespace

// The JSON and text answers differ only in their Content-Type.
FakeResponse FakeResponse::json(int status, std::string body) {
    return with_body(status, "application/json", std::move(body));
}

FakeResponse FakeResponse::text(int status, std::string body) {
    return with_body(status, "text/plain; charset=utf-8", std::move(body));
}

FakeResponse FakeResponse::status_only(int status) {
    FakeResponse r;
    r.status = status;
    return r;
}

FakeResponse FakeResponse::close() {
    FakeResponse r;
    r.close_without_answer = true;
    return r;
}

FakeResponse FakeResponse::file(const RecordedRequest& req, const std::string& content) {
    FakeResponse r;
    r.headers = {{"Content-Type", "application/octet-stream"}, {"Accept-Ranges", "bytes"}};
    auto range = req.header("Range");
    // Without a "bytes=" Range the whole content is returned with the default status.
    if (!range || !range->starts_with("bytes=")) {
        r.body = content;
        return r;
    }
    std::string spec = range->substr(6);
    std::size_t dash = spec.find('-');
    std::size_t first = std::stoull(spec.substr(0, dash));
    std::size_t last = content.empty() ? 0 : content.size() - 1;
    // A missing end means up to the last byte, and a larger end is clamped. For 10 bytes,
    // "bytes=3-100" gives 206 with "bytes 3-9/10" and a 7-byte body.
    if (dash != std::string::npos && dash + 1 < spec.size()) last = std::min<std::size_t>(last, std::stoull(spec.substr(dash + 1)));
    if (first >= content.size()) {
        r.status = 416;
        r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(content.size()));
        return r;
    }
    r.status = 206;
    r.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                std::to_string(content.size()));
    r.body = content.substr(first, last - first + 1);
    return r;
}

FakeHttpServer::FakeHttpServer() = default;

// stopping_ is set under the lock before notifying, so every delayed or stalled serve call sees it
// and returns before the acceptor stops.
FakeHttpServer::~FakeHttpServer() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    acceptor_.stop();
}

std::string FakeHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port()); }

std::string FakeHttpServer::url(std::string_view path) const { return base_url() + std::string(path); }

void FakeHttpServer::push(FakeResponse r) {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(r));
}

void FakeHttpServer::on_request(Handler h) {
    std::lock_guard lock(mu_);
    handler_ = std::move(h);
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

std::size_t FakeHttpServer::request_count() const {
    std::lock_guard lock(mu_);
    return requests_.size();
}

bool FakeHttpServer::wait_for_requests(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mu_);
    // Returns false if n requests have not been recorded within the limit.
    return cv_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
}

FakeResponse FakeHttpServer::next_response(const RecordedRequest& req) {
    Handler handler;
    {
        // Queued answers take priority over the handler. The handler is copied under the lock and
        // called after it is released, so it runs without holding mu_.
        std::lock_guard lock(mu_);
        if (!queue_.empty()) {
            FakeResponse r = std::move(queue_.front());
            queue_.pop_front();
            return r;
        }
        handler = handler_;
    }
    if (handler) return handler(req);
    // With neither a queued answer nor a handler, the request gets a 404.
    return FakeResponse::text(404, "no scripted response");
}

void FakeHttpServer::serve(int fd) {
    RecordedRequest req;
    bool complete = false;
    try {
        // A failed or malformed read gets no answer and is not recorded.
        complete = read_request(fd, req);
    } catch (const std::exception&) {
        // A malformed length: treat it like a broken request.
    }
    if (complete) {
        {
            std::lock_guard lock(mu_);
            // The request is recorded and waiters are woken before the answer is chosen or
            // delayed, so counts include requests whose answers never arrive.
            requests_.push_back(req);
        }
        cv_.notify_all();
        FakeResponse r = next_response(req);
        bool stopped = false;
        if (r.delay.count() > 0) {
            std::unique_lock lock(mu_);
            // stopped becomes true if destruction begins during the delay; then nothing is sent.
            stopped = cv_.wait_for(lock, r.delay, [&] { return stopping_; });
        }
        if (!stopped && !r.close_without_answer) {
            std::string reason = r.reason.empty() ? std::string(zn::net::reason_phrase(r.status)) : r.reason;
            std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason + "\r\n";
            for (const auto& [n, v] : r.headers) out += n + ": " + v + "\r\n";
            // Content-Length always states the full body size, so a cut body reaches the client
            // short of the length it was promised.
            out += "Content-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n";
            if (!r.body_cut) {
                out += r.body;
                send_all(fd, out);
            } else {
                out += r.body.substr(0, *r.body_cut);
                send_all(fd, out);
                // After a cut, the connection can be held open until the server is destroyed.
                if (r.stall_at_cut) {
                    std::unique_lock lock(mu_);
                    cv_.wait(lock, [&] { return stopping_; });
                }
            }
        }
    }
}

}  // namespace zn::test
