/*
 * Runs the server side of each WebSocket connection on top of wire::Acceptor. serve() reads the
 * upgrade request head, records it, hands a WsSession to the test script and drops the connection
 * when the script returns. A session accepts the upgrade lazily, sending the 101 answer on its
 * first send or receive, so until then the script can still refuse with a plain HTTP status.
 * Received frames are unmasked and fragments are reassembled, and pings are answered. Finished
 * messages and close frames are recorded in the server's state under its mutex, and done_ with cv_
 * lets the test wait for scripts to end.
 */
#include "fakes/ws_server.hpp"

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
using wire::need;
using wire::send_all;

namespace {

enum Opcode { kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };

}  // namespace

std::optional<std::string> WsUpgrade::header(std::string_view name) const {
    return wire::find_header(headers, name);
}

// Does nothing once the 101 has been sent or the session has ended; afterwards the session is
// dropped, so later sends and receives do nothing.
void WsSession::reject(int status, std::string body) {
    if (accepted_ || ended_) return;
    std::string reason(net::reason_phrase(status));
    send_all(fd_, "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    drop();
}

void WsSession::accept_if_needed() {
    if (accepted_ || ended_) return;
    accepted_ = true;
    // A missing Sec-WebSocket-Key header is hashed as an empty key rather than refusing the
    // upgrade.
    send_all(fd_, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: " +
                      wire::websocket_accept_key(upgrade_.header("Sec-WebSocket-Key").value_or("")) + "\r\n\r\n");
}

void WsSession::send_frame(int opcode, std::string_view data) {
    accept_if_needed();
    if (ended_) return;
    std::string f;
    // Server frames are always single final frames (FIN bit 0x80) and are never masked.
    f.push_back(static_cast<char>(0x80 | opcode));
    // Lengths under 126 fit in the second byte; e.g. 300 bytes gives 126 followed by 0x01 0x2C;
    // from 65536 on, 127 is followed by an eight-byte big-endian length.
    if (data.size() < 126) {
        f.push_back(static_cast<char>(data.size()));
    } else if (data.size() < 65536) {
        f.push_back(126);
        f.push_back(static_cast<char>(data.size() >> 8));
        f.push_back(static_cast<char>(data.size() & 0xff));
    } else {
        f.push_back(127);
        for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((static_cast<std::uint64_t>(data.size()) >> (8 * i)) & 0xff));
    }
    f.append(data);
    send_all(fd_, f);
}

void WsSession::send_text(std::string_view data) { send_frame(kText, data); }
void WsSession::send_binary(std::string_view data) { send_frame(kBinary, data); }
void WsSession::send_ping(std::string_view data) { send_frame(kPing, data); }

void WsSession::send_raw(std::string_view bytes) {
    accept_if_needed();
    if (!ended_) send_all(fd_, bytes);
}

void WsSession::close() {
    // The close frame carries a two-byte status payload; if the session has already ended,
    // send_frame sends nothing and drop returns at once.
    send_frame(kClose, std::string("\x03\xe8", 2));
    drop();
}

void WsSession::drop() {
    if (ended_) return;
    ended_ = true;
    // Half-close and read what is left, so the client sees a clean end of
    // stream rather than a reset caused by unread bytes.
    ::shutdown(fd_, SHUT_WR);
    // Blocks until the client ends its stream, a read fails, or Acceptor::stop shuts the socket
    // down.
    char sink[4096];
    while (::recv(fd_, sink, sizeof sink, 0) > 0) {
    }
}

std::optional<WsMessage> WsSession::receive() {
    accept_if_needed();
    WsMessage msg;
    bool in_message = false;
    while (!ended_) {
        // Each pass parses one frame from buf_, reading more only as needed; any short read ends
        // the session.
        if (!need(fd_, buf_, 2)) break;
        auto b0 = static_cast<unsigned char>(buf_[0]);
        auto b1 = static_cast<unsigned char>(buf_[1]);
        std::size_t len = b1 & 0x7f;
        std::size_t head = 2;
        // The extended length adds 2 or 8 bytes to the head, and the 4-byte mask key follows at
        // mask_at.
        if (len == 126) head = 4;
        if (len == 127) head = 10;
        bool masked = b1 & 0x80;
        if (!need(fd_, buf_, head + (masked ? 4 : 0))) break;
        if (len == 126) len = (static_cast<unsigned char>(buf_[2]) << 8) | static_cast<unsigned char>(buf_[3]);
        if (head == 10) {
            len = 0;
            for (int i = 2; i < 10; ++i) len = (len << 8) | static_cast<unsigned char>(buf_[i]);
        }
        std::size_t mask_at = head;
        head += masked ? 4 : 0;
        if (!need(fd_, buf_, head + len)) break;
        std::string payload = buf_.substr(head, len);
        if (masked)
            for (std::size_t i = 0; i < len; ++i) payload[i] = static_cast<char>(payload[i] ^ buf_[mask_at + i % 4]);
        buf_.erase(0, head + len);
        int opcode = b0 & 0x0f;
        bool fin = b0 & 0x80;
        // Control frames may arrive between fragments; they are handled without touching msg, so a
        // fragmented message keeps building.
        if (opcode == kPing) {
            send_frame(kPong, payload);
            continue;
        }
        if (opcode == kPong) continue;
        if (opcode == kClose) {
            {
                std::lock_guard lock(server_.mu_);
                ++server_.close_frames_;
            }
            // Echoes only the first two payload bytes (the status code, when present), then drops
            // the connection, so receive reports no message.
            send_frame(kClose, payload.substr(0, 2));
            drop();
            break;
        }
        // A text or binary frame starts a new message; continuation frames append to it, and a
        // continuation with no message started is ignored.
        if (opcode == kText || opcode == kBinary) {
            msg.text = opcode == kText;
            msg.data.clear();
            in_message = true;
        }
        if (!in_message) continue;
        msg.data += payload;
        if (fin) {
            std::lock_guard lock(server_.mu_);
            server_.messages_.push_back(msg);
            return msg;
        }
    }
    // Reached on end of stream, a read error or a close; once the session is ended, later sends
    // and receives do nothing.
    ended_ = true;
    return std::nullopt;
}

void WsSession::wait_client_gone() {
    // Keeps receiving until the end is reported, so any late messages are still recorded.
    while (receive()) {
    }
}

FakeWsServer::FakeWsServer(Script script) : script_(std::move(script)) {}

// Stopping here, while every member still exists, cuts all connections and joins the scripts
// before anything they use is destroyed.
FakeWsServer::~FakeWsServer() { acceptor_.stop(); }

std::string FakeWsServer::base_url() const { return "ws://127.0.0.1:" + std::to_string(port()); }
std::string FakeWsServer::url(std::string_view path) const { return base_url() + std::string(path); }

std::vector<WsUpgrade> FakeWsServer::upgrades() const {
    std::lock_guard lock(mu_);
    return upgrades_;
}

std::vector<WsMessage> FakeWsServer::messages() const {
    std::lock_guard lock(mu_);
    return messages_;
}

std::size_t FakeWsServer::close_frames() const {
    std::lock_guard lock(mu_);
    return close_frames_;
}

bool FakeWsServer::wait_done(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return done_ >= n; });
}

void FakeWsServer::serve(int fd) {
    WsSession session(*this, fd);
    wire::Head head;
    // A connection that ends before a full head arrives runs no script but still counts toward
    // done_, so wait_done does not wait for it in vain.
    if (wire::read_head(fd, session.buf_, head)) {
        session.upgrade_.target = std::move(head.target);
        session.upgrade_.headers = std::move(head.headers);
        {
            std::lock_guard lock(mu_);
            upgrades_.push_back(session.upgrade_);
        }
        script_(session);
        // Ends the connection even when the script left it open; after close() or reject() this
        // drop does nothing.
        session.drop();
    }
    std::lock_guard lock(mu_);
    ++done_;
    cv_.notify_all();
}

}  // namespace zn::test
