#pragma once
// A scripted WebSocket server for tests (plain ws://, 127.0.0.1, free port).
//
// Each connection runs the test's script on a thread of its own. The script
// sees the upgrade request, may refuse it with an HTTP status, and then
// receives and sends messages as the service would. Every upgrade request and
// every message the client sends is recorded.
//
//   zn::test::FakeWsServer server([](zn::test::WsSession& s) {
//       auto first = s.receive();              // the client's first message
//       s.send_text(R"({"event":"started"})");
//       while (auto m = s.receive())           // until the client leaves
//           if (m->text) break;
//       s.close();                             // close frame, then hang up
//   });
//   ... client connects to server.url("/path") ...
//   server.wait_done();                        // the scripts have ended
//   server.messages();                         // what the client sent
//
// The destructor cuts every connection and waits for the scripts.
#include <chrono>
#include <condition_variable>
#include <cstdint>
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

struct WsUpgrade {
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order, names as sent
    // The first header of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

struct WsMessage {
    bool text = false;
    std::string data;
    bool operator==(const WsMessage&) const = default;
};

class FakeWsServer;

// One connection, as seen by the script.
class WsSession {
public:
    const WsUpgrade& upgrade() const { return upgrade_; }
    // Answers the upgrade with this status instead of accepting it (only
    // before anything else is sent or received); the connection then ends.
    void reject(int status, std::string body = {});
    // The next text or binary message; none when the client closed or left.
    // Pings are answered; a close frame is answered and ends the session.
    std::optional<WsMessage> receive();
    void send_text(std::string_view data);
    void send_binary(std::string_view data);
    void send_ping(std::string_view data = {});
    // Bytes as they are, for broken frames.
    void send_raw(std::string_view bytes);
    // Sends a close frame and hangs up.
    void close();
    // Hangs up without a close frame.
    void drop();
    // Waits until the client has gone (or the server stops), reading and discarding.
    void wait_client_gone();

private:
    friend class FakeWsServer;
    WsSession(FakeWsServer& server, int fd) : server_(server), fd_(fd) {}
    void accept_if_needed();
    void send_frame(int opcode, std::string_view data);

    FakeWsServer& server_;
    int fd_;
    WsUpgrade upgrade_;
    std::string buf_;
    bool accepted_ = false;
    bool ended_ = false;
};

class FakeWsServer {
public:
    using Script = std::function<void(WsSession&)>;

    explicit FakeWsServer(Script script);  // throws std::runtime_error when it cannot listen
    ~FakeWsServer();
    FakeWsServer(const FakeWsServer&) = delete;
    FakeWsServer& operator=(const FakeWsServer&) = delete;

    std::uint16_t port() const { return acceptor_.port(); }
    std::string base_url() const;                // "ws://127.0.0.1:<port>"
    std::string url(std::string_view path) const;  // base_url() + path

    std::vector<WsUpgrade> upgrades() const;
    // Every message the clients sent, in arrival order.
    std::vector<WsMessage> messages() const;
    // Close frames the clients sent.
    std::size_t close_frames() const;
    // Waits until `n` connections have finished their scripts; false after `limit`.
    bool wait_done(std::size_t n = 1, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    friend class WsSession;
    void serve(int fd);

    Script script_;
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::size_t done_ = 0;
    std::size_t close_frames_ = 0;
    std::vector<WsUpgrade> upgrades_;
    std::vector<WsMessage> messages_;
    wire::Acceptor acceptor_{[this](int fd) { serve(fd); }};  // last: serves at once
};

}  // namespace zn::test
