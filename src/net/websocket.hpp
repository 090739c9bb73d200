#pragma once
// The one WebSocket client of the program (Boost.Beast underneath; Beast
// stays in websocket.cpp). ws:// and wss:// are accepted; TLS verifies the
// peer's certificate and host name.
//
// Blocking calls. One thread may read while another sends; at most one read
// and one send at a time. A read that runs out of time, abort() and any
// failure leave the connection unusable.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace zn::net {

struct WsConnectOptions {
    std::string url;  // ws://host[:port]/path[?query] or wss://...
    // Extra headers of the upgrade request, in order. Values with control
    // characters are refused before anything is sent.
    std::vector<std::pair<std::string, std::string>> headers;
    // Limit of name lookup, connection, TLS and upgrade together.
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
};

struct WsRead {
    enum class Outcome {
        Message,   // `text` and `data` are set
        Closed,    // the peer closed the connection (close frame or end of stream)
        TimedOut,  // nothing arrived within the limit
        Error,     // `error` holds the failure's text
    };
    Outcome outcome = Outcome::Error;
    bool text = false;  // text message (else binary)
    bool close_frame = false;  // Closed: the peer sent a close frame (else the stream just ended)
    std::string data;
    std::string error;
};

class WebSocket {
public:
    // A request that cannot be built is AppError::Invalid ("invalid url: ...",
    // "invalid header value for <name>"). A failed connection is AppError::Http
    // with a one-line text: the system's reason ("Connection refused"),
    // "HTTP error: 401 Unauthorized" for a refused upgrade, "connection timed out".
    static Result<WebSocket> connect(const WsConnectOptions& options);

    WebSocket(WebSocket&&) noexcept;
    WebSocket& operator=(WebSocket&&) noexcept;
    ~WebSocket();

    // The next text or binary message; pings are answered on the way.
    WsRead read(std::chrono::milliseconds limit);

    // Send one whole message. The error is the failure's text.
    std::expected<void, std::string> send_text(std::string_view data);
    std::expected<void, std::string> send_binary(std::string_view data);

    // Cuts the connection: a read or send in progress ends with an error.
    void abort();

    // Sends a close frame and waits at most `limit` for the peer's answer;
    // the outcome is not reported. The connection is unusable afterwards.
    void close(std::chrono::milliseconds limit);

    struct Impl;

private:
    explicit WebSocket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace zn::net
