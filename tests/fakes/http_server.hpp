#pragma once
// A scripted HTTP/1.1 server for tests.
//
// It listens on 127.0.0.1 on a free port from the moment it is built, serves
// each connection on a thread of its own (so delayed answers do not hold up
// others), records every request and answers one request per connection
// ("Connection: close"). Answers come, in order, from the queue filled with
// push(); when the queue is empty the handler set with on_request() answers;
// without one the answer is 404 "no scripted response".
//
//   zn::test::FakeHttpServer server;
//   server.push(zn::test::FakeResponse::json(200, R"({"ok":true})"));
//   server.push(zn::test::FakeResponse::status_only(429));
//   server.push(zn::test::FakeResponse::close());           // hang up, no answer
//   ... client calls server.url("/v1/chat/completions") ...
//   auto reqs = server.requests();  // method, target, headers, exact body bytes
//
// The destructor stops the server and waits for its threads; a delayed answer
// is cut short.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/wire.hpp"

namespace zn::test {

using FakeHeaders = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent, e.g. "/v1/x?a=1"
    std::string path;    // target without the query
    FakeHeaders headers; // in arrival order, names as sent
    std::string body;    // exact bytes (chunked bodies decoded)

    // The first header of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

struct FakeResponse {
    int status = 200;
    std::string reason;                 // "" = the standard phrase of the status
    FakeHeaders headers;                // Content-Length and Connection are added
    std::string body;
    std::chrono::milliseconds delay{0}; // wait this long before answering
    bool close_without_answer = false;  // read the request, then hang up
    // Send only the first `body_cut` bytes of the body (Content-Length still
    // announces all of it), then hang up, or, with stall_at_cut, go silent
    // until the server stops.
    std::optional<std::size_t> body_cut;
    bool stall_at_cut = false;

    static FakeResponse json(int status, std::string body);
    static FakeResponse text(int status, std::string body);
    static FakeResponse status_only(int status);
    static FakeResponse close();
    // A file served as a download server does: 200 with the whole content
    // without a "Range: bytes=a-" or "bytes=a-b" header, 206 with its
    // Content-Range with one, 416 ("bytes */size") for a start at or past the end.
    static FakeResponse file(const RecordedRequest& req, const std::string& content);
    FakeResponse& after(std::chrono::milliseconds d) {
        delay = d;
        return *this;
    }
    FakeResponse& close_after(std::size_t n) {
        body_cut = n;
        stall_at_cut = false;
        return *this;
    }
    FakeResponse& stall_after(std::size_t n) {
        body_cut = n;
        stall_at_cut = true;
        return *this;
    }
};

class FakeHttpServer {
public:
    using Handler = std::function<FakeResponse(const RecordedRequest&)>;

    FakeHttpServer();  // throws std::runtime_error when it cannot listen
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    std::uint16_t port() const { return acceptor_.port(); }
    // "http://127.0.0.1:<port>"
    std::string base_url() const;
    // base_url() followed by `path` ("/v1/chat/completions").
    std::string url(std::string_view path) const;

    void push(FakeResponse r);
    void on_request(Handler h);

    // Copies of the requests recorded so far, in arrival order.
    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;
    // Waits until `n` requests have arrived; false after `limit`.
    bool wait_for_requests(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    void serve(int fd);
    FakeResponse next_response(const RecordedRequest& req);

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    bool stopping_ = false;
    std::deque<FakeResponse> queue_;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
    wire::Acceptor acceptor_{[this](int fd) { serve(fd); }};  // last: serves at once
};

}  // namespace zn::test
