#pragma once
// Socket and HTTP-head helpers shared by the fake servers.
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zn::test::wire {

using Headers = std::vector<std::pair<std::string, std::string>>;

bool iequals(std::string_view a, std::string_view b);
// Blanks, tabs and a carriage return removed from both ends.
std::string_view trim(std::string_view s);
// The first header of that name (case-insensitive).
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

// Reads more bytes into `buf`; false at end of stream or on error.
bool fill(int fd, std::string& buf);
// Makes sure `buf` holds at least `n` bytes.
bool need(int fd, std::string& buf, std::size_t n);
// Sends everything (no SIGPIPE); stops quietly when the peer has gone.
void send_all(int fd, std::string_view data);

struct Head {
    std::string method;
    std::string target;
    Headers headers;  // in arrival order, names as sent
};
// Reads an HTTP request head from `buf` (reading more as needed) and removes
// it; what follows the blank line stays in `buf`. False at end of stream or
// on a malformed request line.
bool read_head(int fd, std::string& buf, Head& head);

// The Sec-WebSocket-Accept value answering a Sec-WebSocket-Key.
std::string websocket_accept_key(const std::string& key);

// A listening socket on 127.0.0.1 with a free port; throws std::runtime_error.
int listen_loopback(std::uint16_t& port);

// Listens on 127.0.0.1 (free port) from construction and serves each
// connection on a thread of its own; the socket is closed when `serve` returns.
class Acceptor {
public:
    explicit Acceptor(std::function<void(int fd)> serve);  // throws std::runtime_error
    ~Acceptor();
    Acceptor(const Acceptor&) = delete;
    Acceptor& operator=(const Acceptor&) = delete;

    std::uint16_t port() const { return port_; }
    // Stops accepting, cuts every open connection and waits for the threads. Idempotent.
    void stop();

private:
    void accept_loop();

    std::function<void(int)> serve_;
    std::uint16_t port_ = 0;
    int listen_fd_ = -1;
    std::mutex mu_;
    bool stopping_ = false;
    std::vector<int> open_fds_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace zn::test::wire
