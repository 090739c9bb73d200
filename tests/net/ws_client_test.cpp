/*
 * Drives the WebSocket client against a scripted server on the loopback interface. The tests cover
 * message round trips and the upgrade request the client sent, the three ways a read can end, and
 * the close handshake with its time limit. They also cover connect failures, one reader running
 * beside one sender, and abort cutting a pending read. Each test gives the server a script to run
 * per session, connects, then checks both what the client returns and what the server recorded.
 * loopback_socket supplies raw sockets for the peers the script cannot play: a port with nothing
 * behind it, a plain HTTP peer, and a peer that accepts but never answers.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "fakes/ws_server.hpp"
#include "net/websocket.hpp"

using namespace zn;
using namespace zn::net;
using namespace zn::test;
using namespace std::chrono_literals;
using Outcome = WsRead::Outcome;

namespace {

// A socket on 127.0.0.1 that listens (or, with listen_too off, only holds a port nobody answers on).
int loopback_socket(std::string& port, bool listen_too) {
    // Binding to port 0 lets the kernel pick a free port. getsockname then reads the chosen number
    // back, converted from network byte order, into port.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // With listen_too off nothing listens, so once the socket is closed a connect to the port is
    // refused rather than left waiting.
    if (listen_too) ::listen(fd, 1);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = std::to_string(ntohs(addr.sin_port));
    return fd;
}

}  // namespace

TEST(WsClient, MessagesHeadersAndTarget) {
    FakeWsServer server([](WsSession& s) {
        while (auto m = s.receive()) {
            if (m->text) s.send_text("echo:" + m->data);
            else s.send_binary(m->data);
        }
    });
    // The target keeps its path and query exactly as given. The header names are sent in lower
    // case and checked below under other capitalisation, so the recorded lookup ignores case.
    auto ws = WebSocket::connect({.url = server.url("/api-ws/v1/inference/?a=1"),
                                  .headers = {{"authorization", "bearer k"}, {"x-custom", "enable"}}});
    ASSERT_TRUE(ws) << ws.error().text();
    ASSERT_TRUE(ws->send_text("你好"));
    // 70000 bytes exceeds 65535, so this message needs the longest length form. The different last
    // byte makes a truncated or shifted echo show.
    std::string big(70000, 'x');
    big[69999] = 'y';
    ASSERT_TRUE(ws->send_binary(big));
    // 300 zero bytes check that binary data holding NULs is not cut at the first zero.
    ASSERT_TRUE(ws->send_binary(std::string(300, '\0')));

    auto r1 = ws->read(5s);
    EXPECT_EQ(r1.outcome, Outcome::Message);
    EXPECT_TRUE(r1.text);
    EXPECT_EQ(r1.data, "echo:你好");
    auto r2 = ws->read(5s);
    EXPECT_FALSE(r2.text);
    EXPECT_EQ(r2.data, big);
    EXPECT_EQ(ws->read(5s).data.size(), 300u);

    auto up = server.upgrades().at(0);
    EXPECT_EQ(up.target, "/api-ws/v1/inference/?a=1");
    EXPECT_EQ(up.header("Authorization"), "bearer k");
    EXPECT_EQ(up.header("X-Custom"), "enable");
    EXPECT_EQ(up.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(server.messages().at(0), (WsMessage{true, "你好"}));
}

TEST(WsClient, EndingsAndTimeLimit) {
    // close() sends a close frame, drop() cuts the connection without one, and wait_client_gone()
    // stays silent so the 50 ms read times out. Only the first case expects close_frame set.
    struct Case {
        std::function<void(WsSession&)> script;
        Outcome want;
        bool close_frame = false;
    } cases[] = {
        {[](WsSession& s) { s.close(); }, Outcome::Closed, true},
        {[](WsSession& s) { s.drop(); }, Outcome::Closed},
        {[](WsSession& s) { s.wait_client_gone(); }, Outcome::TimedOut},
    };
    for (auto& c : cases) {
        FakeWsServer server([&](WsSession& s) {
            s.send_ping("p");
            s.send_text("first");
            c.script(s);
        });
        auto ws = WebSocket::connect({.url = server.url("/")});
        ASSERT_TRUE(ws) << ws.error().text();
        auto first = ws->read(5s);
        EXPECT_EQ(first.data, "first");  // the ping is answered, not handed out
        auto end = ws->read(50ms);
        EXPECT_EQ(end.outcome, c.want);
        EXPECT_EQ(end.close_frame, c.close_frame);
    }
}

TEST(WsClient, CloseSendsACloseFrame) {
    FakeWsServer answering([](WsSession& s) { s.wait_client_gone(); });
    auto ws = WebSocket::connect({.url = answering.url("/")});
    ASSERT_TRUE(ws) << ws.error().text();
    // close waits up to 5 s for the peer's answer. wait_done then confirms the session ended, and
    // the server counted exactly one close frame.
    ws->close(5s);
    ASSERT_TRUE(answering.wait_done());
    EXPECT_EQ(answering.close_frames(), 1u);

    // A peer that never answers the close frame holds the caller only as long as the limit.
    std::promise<void> closed;
    auto closed_f = closed.get_future().share();
    // The session reads the text message and then blocks on the future without reading again, so
    // the close frame is never read and close(50ms) must return on its limit.
    FakeWsServer silent([closed_f](WsSession& s) {
        (void)s.receive();
        closed_f.wait();
    });
    auto ws2 = WebSocket::connect({.url = silent.url("/")});
    ASSERT_TRUE(ws2) << ws2.error().text();
    ASSERT_TRUE(ws2->send_text("x"));
    ws2->close(50ms);
    // The session is released only after close returned, so no close frame has been read yet.
    closed.set_value();
    EXPECT_EQ(silent.close_frames(), 0u);
}

TEST(WsClient, ConnectFailures) {
    FakeWsServer refusing([](WsSession& s) { s.reject(401, "no"); });
    auto declined = WebSocket::connect({.url = refusing.url("/")});
    ASSERT_FALSE(declined);
    // A status other than 101 fails the upgrade, and the error carries the HTTP status and reason.
    EXPECT_EQ(app_error_text(declined.error()), "http: HTTP error: 401 Unauthorized");

    std::string closed_port;
    ::close(loopback_socket(closed_port, false));
    auto refused = WebSocket::connect({.url = "ws://127.0.0.1:" + closed_port + "/"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "Connection refused");

    EXPECT_EQ(WebSocket::connect({.url = "http://127.0.0.1/"}).error().text(), "invalid url: http://127.0.0.1/");
    auto bad_header = WebSocket::connect({.url = refusing.url("/"), .headers = {{"x", "a\r\nb: c"}}});
    ASSERT_FALSE(bad_header);
    // A value holding CR LF would start a new header line, so it is refused, naming the header.
    EXPECT_EQ(bad_header.error().text(), "invalid header value for x");

    // TLS against a plain server fails instead of going on in clear.
    std::string plain_port;
    int plain = loopback_socket(plain_port, true);
    // The peer answers the TLS handshake with plain HTTP text and half-closes, then drains until
    // the client leaves. The handshake therefore meets bytes that are not TLS.
    std::thread answer([plain] {
        int c = ::accept(plain, nullptr, nullptr);
        const char reply[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
        ::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
        ::shutdown(c, SHUT_WR);
        char sink[4096];
        while (::recv(c, sink, sizeof sink, 0) > 0) {
        }
        ::close(c);
    });
    auto tls = WebSocket::connect({.url = "wss://127.0.0.1:" + plain_port + "/",
                                   .connect_timeout = 5s});
    answer.join();
    ::close(plain);
    ASSERT_FALSE(tls);
    // The failure must come from the handshake reading non-TLS bytes, not from waiting out the 5 s
    // limit.
    EXPECT_NE(tls.error().text(), "connection timed out");

    // A server that never answers the upgrade runs into the connect limit.
    std::string silent_port;
    // The port listens but never accepts. The TCP connect completes through the backlog, yet no
    // upgrade reply comes, so only the 100 ms limit ends the wait.
    int silent = loopback_socket(silent_port, true);
    auto stalled = WebSocket::connect({.url = "ws://127.0.0.1:" + silent_port + "/",
                                       .connect_timeout = 100ms});
    ::close(silent);
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().text(), "connection timed out");
}

TEST(WsClient, OneReaderAndOneSenderAtOnce) {
    constexpr int kCount = 200;
    FakeWsServer server([](WsSession& s) {
        while (auto m = s.receive()) s.send_text(std::to_string(m->data.size()));
    });
    auto ws = WebSocket::connect({.url = server.url("/")});
    ASSERT_TRUE(ws);
    // The sender thread and the main reader run at once. The server answers each message with its
    // size, so replies arrive in send order as 100, 200 and so on up to 20000.
    std::thread sender([&] {
        for (int i = 1; i <= kCount; ++i) ASSERT_TRUE(ws->send_binary(std::string(i * 100, 'a')));
    });
    for (int i = 1; i <= kCount; ++i) {
        auto r = ws->read(5s);
        ASSERT_EQ(r.outcome, Outcome::Message);
        EXPECT_EQ(r.data, std::to_string(i * 100));
    }
    sender.join();
}

TEST(WsClient, AbortEndsAPendingRead) {
    FakeWsServer server([](WsSession& s) { s.wait_client_gone(); });
    auto ws = WebSocket::connect({.url = server.url("/")});
    ASSERT_TRUE(ws);
    std::thread cutter([&] {
        std::this_thread::sleep_for(20ms);
        // abort is called from another thread while read waits up to 30 s. The read must end with
        // neither a message nor a timeout, and later sends fail.
        ws->abort();
    });
    auto r = ws->read(30s);
    cutter.join();
    EXPECT_NE(r.outcome, Outcome::Message);
    EXPECT_NE(r.outcome, Outcome::TimedOut);
    EXPECT_FALSE(ws->send_text("x"));
}
