/*
 * Serves local files to the interface over HTTP on a loopback port. An acceptor thread hands each
 * connection to a detached thread that reads request heads, checks the secret and the folder
 * policy against the link-resolved path, and streams the whole file or one byte range with
 * sendfile. The connection set bounds how many run at once and lets the destructor wait for all of
 * them to end.
 */
#include "shell/media_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "logging/log.hpp"
#include "net/loopback_listener.hpp"
#include "shell/media_request.hpp"
#include "text/percent_encoding.hpp"
#include "text/uuid.hpp"

namespace zn::shell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "zentrik_lib::shell::media";
// read_head checks this before each recv, so a head with no blank line is dropped once the buffer
// passes it; the buffer may reach this plus one 4096-byte read.
constexpr std::size_t kMaxHead = 16 * 1024;
// A connection beyond this count is closed right after accept, with no answer.
constexpr std::size_t kMaxConnections = 64;
// An idle or stalled connection is dropped after this long.
constexpr int kIdleSeconds = 60;

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error rather than SIGPIPE; partial
        // sends loop until every byte is out.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Streams [offset, offset + count) of the file to the socket, never holding more than the kernel's buffers.
bool send_file_range(int sock, int file, std::uint64_t offset, std::uint64_t count) {
    off_t off = static_cast<off_t>(offset);
    while (count > 0) {
        // sendfile advances off itself, so each pass moves on by at most 1 MiB; a return of 0, as
        // from a file shortened after fstat, ends with false rather than looping.
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, 1 << 20));
        ssize_t n = ::sendfile(sock, file, &off, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        count -= static_cast<std::uint64_t>(n);
    }
    return true;
}

std::string_view reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 416: return "Range Not Satisfiable";
        default: return "Error";
    }
}

// Reads one request head; empty at end of stream, on timeout or when it is too long.
std::string read_head(int fd, std::string& buffered) {
    for (;;) {
        auto end = buffered.find("\r\n\r\n");
        if (end != std::string::npos) {
            // The head keeps the last header's CRLF but not the blank line, and bytes after it
            // stay in buffered for the next request on the same connection.
            std::string head = buffered.substr(0, end + 2);
            buffered.erase(0, end + 4);
            return head;
        }
        if (buffered.size() > kMaxHead) return {};
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        buffered.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

Result<std::unique_ptr<MediaServer>> MediaServer::start(MediaServerOptions options) {
    auto listener = ZN_TRY(net::listen_loopback());
    return std::unique_ptr<MediaServer>(new MediaServer(listener.fd, listener.port, std::move(options)));
}

MediaServer::MediaServer(int listen_fd, int port, MediaServerOptions options)
    : listen_fd_(listen_fd),
      port_(port),
      secret_(text::uuid_v4_simple() + text::uuid_v4_simple()),
      allowed_origin_(std::move(options.allowed_origin)),
      policy_{std::move(options.data_dir), std::move(options.folders)} {
    // Started in the body, after every member is set, since accept_loop reads them from the new
    // thread.
    acceptor_ = std::thread([this] { accept_loop(); });
}

MediaServer::~MediaServer() {
    // Order matters: stopping_ and the listener shutdown wake accept so the join returns, then
    // each open connection is shut down so its blocked recv or send fails, and the wait lasts
    // until every connection thread has removed its descriptor.
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    auto& c = *connections_;
    std::unique_lock lock(c.mu);
    for (int fd : c.fds) ::shutdown(fd, SHUT_RDWR);
    c.cv.wait(lock, [&c] { return c.fds.empty(); });
}

std::string MediaServer::origin() const { return fmt::format("http://127.0.0.1:{}", port_); }

std::string MediaServer::base_url() const { return origin() + "/" + secret_; }

// An absolute path's leading slash separates it from the secret, giving the form that
// media_target_path takes apart.
std::string MediaServer::url_for(const fs::path& file) const {
    return base_url() + text::percent_encode_path(file.native());
}

void MediaServer::allow_folder(const fs::path& folder) {
    std::lock_guard lock(policy_mu_);
    // Every opened video adds its folder: a folder is kept once, since each
    // request resolves every folder.
    if (std::find(policy_.folders.begin(), policy_.folders.end(), folder) == policy_.folders.end())
        policy_.folders.push_back(folder);
}

bool MediaServer::allowed(const fs::path& file) const {
    std::lock_guard lock(policy_mu_);
    return media_path_allowed(policy_, file);
}

void MediaServer::accept_loop() {
    while (!stopping_) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // EINTR and an aborted handshake are retried at once; an error once stopping_ is set,
            // as after the listener shutdown, ends the loop.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (stopping_) return;
            // Out of descriptors and the like: wait a moment instead of spinning.
            ::poll(nullptr, 0, 50);
            continue;
        }
        // With these timeouts a recv or send blocked for kIdleSeconds fails, which ends serve and
        // frees the connection's slot.
        timeval idle{kIdleSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &idle, sizeof idle);
        std::lock_guard lock(connections_->mu);
        // Also refuses a connection accepted after stopping_ is set, so none starts while the
        // server stops.
        if (connections_->fds.size() >= kMaxConnections || stopping_) {
            ::close(fd);
            continue;
        }
        connections_->fds.insert(fd);
        // After serve returns, the thread uses its own copy of connections_ and closes, erases and
        // notifies under the lock, which is what the destructor's wait observes.
        std::thread([this, fd, open = connections_] {
            serve(fd);
            std::lock_guard done(open->mu);
            ::close(fd);
            open->fds.erase(fd);
            open->cv.notify_all();
        }).detach();
    }
}

void MediaServer::serve(int fd) {
    std::string buffered;
    for (;;) {
        std::string head = read_head(fd, buffered);
        if (head.empty()) break;
        auto req = parse_request_head(head);
        if (!req) {
            send_all(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            break;
        }
        // A failed send or a request without keep-alive ends the connection; otherwise the next
        // head is read.
        if (!answer(fd, *req) || !req->keep_alive) break;
    }
}

bool MediaServer::answer(int fd, const MediaRequest& req) {
    std::string common = "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    // CORS headers go out only when Origin equals the allowed origin exactly; any other origin
    // gets none.
    if (req.origin && *req.origin == allowed_origin_)
        common += fmt::format(
            "Access-Control-Allow-Origin: {}\r\nVary: Origin\r\n"
            "Access-Control-Expose-Headers: Content-Range, Content-Length, Accept-Ranges\r\n",
            allowed_origin_);
    auto status_only = [&](int status, std::string_view extra = {}) {
        return send_all(fd, fmt::format("HTTP/1.1 {} {}\r\n{}{}Content-Length: 0\r\n\r\n", status, reason(status),
                                        common, extra));
    };
    // A preflight gets 204 with the allowed methods before any secret or path check.
    if (req.method == "OPTIONS")
        return status_only(204, "Access-Control-Allow-Methods: GET, HEAD\r\nAccess-Control-Allow-Headers: Range\r\n"
                                "Access-Control-Max-Age: 600\r\n");
    if (req.method != "GET" && req.method != "HEAD") return status_only(405, "Allow: GET, HEAD\r\n");

    auto named = media_target_path(req.target, secret_);
    if (!named) return status_only(403);
    std::error_code ec;
    // canonical resolves links and fails for a missing file, giving 404; the policy then judges
    // the real path, so a link inside an allowed folder is judged by where it points.
    fs::path file = fs::canonical(*named, ec);
    if (ec) return status_only(404);
    if (!allowed(file)) {
        logging::warn(kLogTarget, "拒绝读取不在允许范围内的文件", {{"path", file.string()}});
        return status_only(403);
    }
    int f = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a permission error maps to 403; any other open failure answers 404.
    if (f < 0) return status_only(errno == EACCES ? 403 : 404);
    struct stat st{};
    // A directory or other non-regular file is answered as missing.
    if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(f);
        return status_only(404);
    }
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::variant<WholeFile, ByteRange, Unsatisfiable> range = WholeFile{};
    if (req.range) range = parse_range(*req.range, size);
    if (std::holds_alternative<Unsatisfiable>(range)) {
        ::close(f);
        return status_only(416, fmt::format("Content-Range: bytes */{}\r\n", size));
    }
    int status = 200;
    std::uint64_t first = 0, count = size;
    std::string extra;
    if (auto* r = std::get_if<ByteRange>(&range)) {
        status = 206;
        first = r->first;
        // Example: range 100-999 of a 1000-byte file sends 900 bytes with "Content-Range: bytes
        // 100-999/1000".
        count = r->last - r->first + 1;
        extra = fmt::format("Content-Range: bytes {}-{}/{}\r\n", r->first, r->last, size);
    }
    bool ok = send_all(fd, fmt::format("HTTP/1.1 {} {}\r\n{}{}Content-Type: {}\r\nAccept-Ranges: bytes\r\n"
                                       "Content-Length: {}\r\n\r\n",
                                       status, reason(status), common, extra, media_content_type(file), count));
    // HEAD gets the same headers, Content-Length included, but no body.
    if (ok && req.method == "GET") ok = send_file_range(fd, f, first, count);
    ::close(f);
    return ok;
}

}  // namespace zn::shell
