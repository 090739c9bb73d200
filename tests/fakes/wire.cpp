/*
 * Provides the low-level pieces shared by the fake servers: socket reads and writes, parsing of an
 * HTTP request head out of a growing buffer, the WebSocket accept-key hash, and an Acceptor that
 * owns a loopback listening socket. The Acceptor's own thread accepts connections and starts one
 * worker thread for each. Workers and stop() share mu_, stopping_ and open_fds_. This lets stop()
 * shut down every live socket, which wakes any serve callback blocked in recv, before it joins the
 * acceptor and then the workers. read_head leaves any body bytes in the caller's buffer, so a
 * later need() or fill() continues from there.
 */
#include "fakes/wire.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/error.hpp"
#include "net/loopback_listener.hpp"

namespace zn::test::wire {

// Each byte goes through unsigned char so tolower never receives a negative value for a non-ASCII
// byte; different sizes fail before any byte is compared.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (iequals(n, name)) return v;
    return std::nullopt;
}

// Does one recv of up to 16 KiB; an orderly close (0) and an error (-1) both return false, so
// callers cannot tell them apart.
bool fill(int fd, std::string& buf) {
    char chunk[16384];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
    return true;
}

bool need(int fd, std::string& buf, std::size_t n) {
    while (buf.size() < n)
        if (!fill(fd, buf)) return false;
    return true;
}

void send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE
        // that would end the test process; any failure just leaves the loop with the rest unsent.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool read_head(int fd, std::string& buf, Head& out) {
    std::size_t head_end;
    // Searches the whole buffer each time, so a head split across several recv calls is still
    // found.
    while ((head_end = buf.find("\r\n\r\n")) == std::string::npos)
        if (!fill(fd, buf)) return false;
    std::string_view head(buf.data(), head_end);
    auto first_eol = head.find("\r\n");
    std::string_view request_line = head.substr(0, first_eol);
    // The target lies between the first and the last space, e.g. "GET /v1/x?a=1 HTTP/1.1" gives
    // method GET and target /v1/x?a=1; a line with a single space makes sp2 equal sp1 and is
    // refused.
    auto sp1 = request_line.find(' ');
    auto sp2 = request_line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 <= sp1) return false;
    out.method = std::string(request_line.substr(0, sp1));
    out.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
    std::string_view rest = first_eol == std::string_view::npos ? std::string_view() : head.substr(first_eol + 2);
    while (!rest.empty()) {
        auto eol = rest.find("\r\n");
        std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 2);
        auto colon = line.find(':');
        // Header lines without a colon are skipped rather than failing the request.
        if (colon == std::string_view::npos) continue;
        out.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
    }
    // Removes the head and its four-byte terminator, leaving any body bytes already received at
    // the front of buf.
    buf.erase(0, head_end + 4);
    return true;
}

std::string websocket_accept_key(const std::string& key) {
    std::string in = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    // SHA-1 of the key joined to the fixed suffix gives 20 bytes, which EVP_EncodeBlock turns into
    // 28 base64 characters, well inside the 64-byte buffer.
    SHA1(reinterpret_cast<const unsigned char*>(in.data()), in.size(), digest);
    unsigned char out[64];
    int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

int listen_loopback(std::uint16_t& port) {
    auto listener = net::listen_loopback();
    if (!listener) throw std::runtime_error("fake server: cannot listen on 127.0.0.1: " + app_error_text(listener.error()));
    port = listener->port;
    return listener->fd;
}

Acceptor::Acceptor(std::function<void(int)> serve) : serve_(std::move(serve)) {
    listen_fd_ = listen_loopback(port_);
    acceptor_ = std::thread([this] { accept_loop(); });
}

Acceptor::~Acceptor() { stop(); }

void Acceptor::stop() {
    {
        std::lock_guard lock(mu_);
        // A second call returns here, so an explicit stop() followed by the destructor does the
        // work once.
        if (stopping_) return;
        stopping_ = true;
        // Shutting down live connections wakes workers blocked in recv; workers close their own fd
        // only under this same lock, so every fd listed here is still open.
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    ::shutdown(listen_fd_, SHUT_RDWR);
    // The listening socket is shut down first to wake accept4, and closed only after this join, so
    // accept4 never runs on a closed descriptor.
    acceptor_.join();
    ::close(listen_fd_);
    // No thread is added once the acceptor has ended.
    for (auto& t : workers_) t.join();
}

void Acceptor::accept_loop() {
    for (;;) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mu_);
        // Checked after accept4 returns: a connection accepted during stopping is closed at once
        // and gets no worker, so workers_ no longer grows while stop() joins it.
        if (stopping_) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) continue;
        open_fds_.push_back(fd);
        // After serve_ returns, the worker shuts down, closes and unlists its fd under mu_, so
        // stop() never shuts down a descriptor number that was already closed.
        workers_.emplace_back([this, fd] {
            serve_(fd);
            std::lock_guard done(mu_);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            std::erase(open_fds_, fd);
        });
    }
}

}  // namespace zn::test::wire
