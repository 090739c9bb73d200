// wss:// end to end against a small TLS server: the certificate must be
// trusted and name the host.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "fakes/wire.hpp"
#include "net/websocket.hpp"
#include "process/child.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::test;
using namespace std::chrono_literals;

namespace {

// A self-signed certificate (its own trust anchor) for the given subjectAltName.
std::filesystem::path make_cert(const std::string& name, const std::string& san) {
    // Runs openssl to create a fresh key and self-signed certificate, valid one day and carrying
    // the given subjectAltName, in a folder under scratch. The returned folder holds key.pem and
    // cert.pem, which TlsServer loads.
    auto dir = scratch_dir() / name;
    std::filesystem::create_directories(dir);
    auto made = process::run_capture({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                      "/CN=zentrik-test", "-addext", "subjectAltName=" + san, "-keyout",
                                      (dir / "key.pem").string(), "-out", (dir / "cert.pem").string()});
    EXPECT_TRUE(made && made->status.success());
    return dir;
}

// Serves one connection: TLS, then the upgrade and one text message.
struct TlsServer {
    // The listener and the serving thread are set up in the constructor, so a client can connect
    // right after construction. The thread serves exactly one accepted connection.
    explicit TlsServer(const std::filesystem::path& cert_dir) {
        ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(ctx, (cert_dir / "cert.pem").c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx, (cert_dir / "key.pem").c_str(), SSL_FILETYPE_PEM);
        listener = wire::listen_loopback(port);
        thread = std::thread([this] {
            int fd = ::accept(listener, nullptr, nullptr);
            SSL* ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) {
                std::string head;
                char c;
                while (head.find("\r\n\r\n") == std::string::npos && SSL_read(ssl, &c, 1) == 1) head.push_back(c);
                auto at = head.find("Sec-WebSocket-Key: ");
                // 19 is the length of "Sec-WebSocket-Key: ", and the key runs from there to the
                // end of that line.
                std::string key = head.substr(at + 19, head.find("\r\n", at) - at - 19);
                // The 101 reply and the first server frame go out in one write, and the client
                // reads that frame as the text message hi.
                std::string reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Accept: " + wire::websocket_accept_key(key) + "\r\n\r\n" +
                                    std::string("\x81\x02hi", 4);
                SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                // Drains until the client closes, so the connection stays open while the client
                // reads.
                while (SSL_read(ssl, &c, 1) == 1) {
                }
            }
            SSL_free(ssl);
            ::close(fd);
        });
    }
    // Joining the serving thread means the destructor returns only after one connection was
    // accepted and served.
    ~TlsServer() {
        thread.join();
        ::close(listener);
        SSL_CTX_free(ctx);
    }
    std::string url() const { return "wss://127.0.0.1:" + std::to_string(port) + "/"; }

    SSL_CTX* ctx;
    std::uint16_t port = 0;
    int listener;
    std::thread thread;
};

}  // namespace

TEST(WsTls, TrustedCertificateForTheHost) {
    auto dir = make_cert("good", "IP:127.0.0.1");
    ::setenv("SSL_CERT_FILE", (dir / "cert.pem").c_str(), 1);
    TlsServer server(dir);
    auto ws = net::WebSocket::connect({.url = server.url(), .connect_timeout = 5s});
    ASSERT_TRUE(ws) << ws.error().text();
    auto r = ws->read(5s);
    EXPECT_EQ(r.data, "hi");
}

TEST(WsTls, UntrustedOrMisnamedCertificateIsRefused) {
    struct Case {
        const char* name;
        const char* san;
        bool trusted;
    } cases[] = {{"untrusted", "IP:127.0.0.1", false}, {"misnamed", "DNS:other.example", true}};
    for (const auto& c : cases) {
        auto dir = make_cert(c.name, c.san);
        if (c.trusted) ::setenv("SSL_CERT_FILE", (dir / "cert.pem").c_str(), 1);
        else ::setenv("SSL_CERT_FILE", (scratch_dir() / "no-such-bundle.pem").c_str(), 1);
        std::optional<Result<net::WebSocket>> ws;
        {
            // The server lives in its own scope so that its destructor joins the serving thread
            // before the result is checked.
            TlsServer server(dir);
            ws = net::WebSocket::connect({.url = server.url(), .connect_timeout = 5s});
        }
        ASSERT_FALSE(*ws) << c.name;
        EXPECT_NE(ws->error().text().find("certificate verify failed"), std::string::npos) << ws->error().text();
    }
}
