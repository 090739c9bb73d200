// clang-format off
#include <utility>  // before Boost.Asio (Boost 1.74 under C++23)
// clang-format on
#include "net/websocket.hpp"

#include <openssl/ssl.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <variant>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "net/http_client.hpp"
#include "core/stray_exception.hpp"

namespace zn::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

struct WsUrl {
    bool tls = false;
    std::string host;         // without brackets
    std::string port;
    std::string host_header;  // host[:port] as sent in "Host"
    std::string target;       // path and query, at least "/"
};

std::optional<WsUrl> parse_ws_url(std::string_view url) {
    WsUrl u;
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    auto sep = url.find("://");
    if (sep == std::string_view::npos) return std::nullopt;
    std::string scheme = lower(url.substr(0, sep));
    if (scheme == "wss") u.tls = true;
    else if (scheme != "ws") return std::nullopt;
    std::string_view rest = url.substr(sep + 3);
    auto slash = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, slash);
    u.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (u.target.front() == '?') u.target.insert(0, "/");
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view port;
    if (authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        u.host = std::string(authority.substr(1, close - 1));
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return std::nullopt;
            port = authority.substr(close + 2);
        }
    } else {
        auto colon = authority.find(':');
        u.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (u.host.empty()) return std::nullopt;
    // Only digits are allowed in the port. An empty port such as "h:" falls back to 443 or 80.
    for (char c : port)
        if (c < '0' || c > '9') return std::nullopt;
    u.port = port.empty() ? (u.tls ? "443" : "80") : std::string(port);
    u.host_header = std::string(authority);
    return u;
}

std::string error_text(const beast::error_code& ec) { return ec.message(); }

// These codes mean the peer ended the connection, so read reports Closed instead of Error.
// stream_truncated is a TLS peer closing without close_notify.
bool is_end_of_stream(const beast::error_code& ec) {
    return ec == websocket::error::closed || ec == asio::error::eof || ec == http::error::end_of_stream ||
           ec == ssl::error::stream_truncated;
}

// What an operation with a time limit shares with its timer. A timer that ran
// out just as the operation ended is already queued and can no longer be
// cancelled: it still runs, after the caller has gone on, and must then leave
// the connection (and the caller's frame) alone.
struct LimitedOp {
    bool ended = false;
    bool timed_out = false;
    bool got_text = false;
};

}  // namespace

// Connect drives the io_context on the caller's thread, and afterwards io_thread runs it. Every
// later stream operation is posted to that context, and work keeps run from returning while no
// operation is pending.
struct WebSocket::Impl {
    asio::io_context ioc;
    ssl::context tls_ctx{ssl::context::tls_client};
    std::variant<std::monostate, std::unique_ptr<PlainWs>, std::unique_ptr<TlsWs>> ws;
    asio::steady_timer read_timer{ioc};
    beast::flat_buffer read_buf;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread io_thread;

    // The socket is closed on the io thread, then the work guard is dropped so run returns once
    // the queued handlers finish. Without the reset, run would never return and join would block.
    ~Impl() {
        if (io_thread.joinable()) {
            asio::post(ioc, [this] { close_now(); });
            work.reset();
            io_thread.join();
        }
    }

    // This requires ws to hold a stream; std::get on the TLS alternative throws if it does not.
    beast::tcp_stream& lowest() {
        if (auto* p = std::get_if<std::unique_ptr<PlainWs>>(&ws)) return beast::get_lowest_layer(**p);
        return beast::get_lowest_layer(*std::get<std::unique_ptr<TlsWs>>(ws));
    }

    // On the io thread only.
    void close_now() {
        // Cancelling the timer and closing the socket makes any pending read or write finish with
        // an error.
        read_timer.cancel();
        beast::error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().socket().close(ignored);
    }

    // Runs `start` on the io thread and waits for the error code it reports.
    template <class Start>
    beast::error_code on_io(Start start) {
        // Blocks the calling thread until start's operation calls finish. It must not be called
        // from the io thread, which would then wait on itself.
        std::promise<beast::error_code> done;
        auto result = done.get_future();
        asio::post(ioc, [&] { start([&done](beast::error_code ec) { done.set_value(ec); }); });
        return result.get();
    }

    std::expected<void, std::string> send(std::string_view data, bool text) {
        auto ec = on_io([&](auto finish) {
            std::visit(
                [&](auto& s) {
                    if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, std::monostate>) {
                        s->text(text);
                        // The buffer points into the caller's data without copying it. That stays
                        // valid because on_io blocks until the write handler has run.
                        s->async_write(asio::buffer(data.data(), data.size()),
                                       [finish](beast::error_code e, std::size_t) { finish(e); });
                    }
                },
                ws);
        });
        if (ec) return std::unexpected(error_text(ec));
        return {};
    }
};

namespace {

// Connects and upgrades, running the io context on the calling thread; the
// deadline covers every step.
template <class Ws>
Status open_stream(WebSocket::Impl& impl, Ws& ws, const WsUrl& u, const WsConnectOptions& opt) {
    // The deadline timer covers resolve, connect, the TLS handshake and the upgrade. When it fires
    // it cancels the resolver and closes the socket, so the pending step fails. finish cancels the
    // timer, so run returns once the last step completes.
    tcp::resolver resolver(impl.ioc);
    asio::steady_timer deadline(impl.ioc);
    bool timed_out = false;
    beast::error_code result;
    http::response<http::string_body> res;
    auto& lowest = beast::get_lowest_layer(ws);

    auto finish = [&](beast::error_code ec) {
        result = ec;
        deadline.cancel();
    };
    auto upgrade = [&] {
        ws.set_option(websocket::stream_base::decorator([&opt](websocket::request_type& req) {
            for (const auto& [name, value] : opt.headers) req.set(name, value);
        }));
        ws.async_handshake(res, u.host_header, u.target, finish);
    };
    deadline.expires_after(opt.connect_timeout);
    // A cancelled wait arrives with an error code and does nothing.
    deadline.async_wait([&](beast::error_code ec) {
        if (ec) return;
        timed_out = true;
        resolver.cancel();
        beast::error_code ignored;
        lowest.socket().close(ignored);
    });
    resolver.async_resolve(u.host, u.port, [&](beast::error_code ec, tcp::resolver::results_type found) {
        if (ec) return finish(ec);
        lowest.async_connect(found, [&](beast::error_code ec2, const tcp::endpoint&) {
            if (ec2) return finish(ec2);
            if constexpr (std::is_same_v<Ws, TlsWs>) {
                auto& tls = ws.next_layer();
                // The host name is sent for SNI before the handshake, and the failure code is
                // taken from OpenSSL's error queue.
                if (!SSL_set_tlsext_host_name(tls.native_handle(), u.host.c_str()))
                    return finish(beast::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
                tls.set_verify_mode(ssl::verify_peer);
                // The certificate must match u.host, in addition to the context's peer
                // verification.
                tls.set_verify_callback(ssl::host_name_verification(u.host));
                tls.async_handshake(ssl::stream_base::client, [&](beast::error_code ec3) {
                    if (ec3) return finish(ec3);
                    upgrade();
                });
            } else {
                upgrade();
            }
        });
    });
    impl.ioc.run();
    // run leaves the context stopped, and restart is needed before io_thread can run it again.
    impl.ioc.restart();
    // The timeout is checked first, because the socket close it causes surfaces as an ordinary
    // error in result.
    if (timed_out) return fail(AppError::Http("connection timed out"));
    // A declined upgrade or a non-101 reply is reported with its status and reason, falling back
    // to the standard phrase. A 403 with an empty reason gives "HTTP error: 403 Forbidden".
    if (result == websocket::error::upgrade_declined || (!result && res.result_int() != 101))
        return fail(AppError::Http("HTTP error: " + std::to_string(res.result_int()) + " " +
                                   std::string(res.reason().empty() ? std::string_view(reason_phrase(res.result_int()))
                                                                    : std::string_view(res.reason()))));
    if (result) return fail(AppError::Http(error_text(result)));
    return {};
}

}  // namespace

Result<WebSocket> WebSocket::connect(const WsConnectOptions& options) {
    auto url = parse_ws_url(options.url);
    // The message shows the URL without user name or password.
    if (!url) return fail(AppError::Invalid("invalid url: " + redact_url(options.url)));
    for (const auto& [name, value] : options.headers)
        if (!header_value_ok(value)) return fail(AppError::Invalid("invalid header value for " + name));

    auto impl = std::make_unique<Impl>();
    try {
        if (url->tls) {
            // The system's default CA paths verify the server certificate.
            impl->tls_ctx.set_default_verify_paths();
            impl->tls_ctx.set_verify_mode(ssl::verify_peer);
            auto& s = impl->ws.emplace<std::unique_ptr<TlsWs>>(std::make_unique<TlsWs>(impl->ioc, impl->tls_ctx));
            ZN_CHECK(open_stream(*impl, *s, *url, options));
        } else {
            auto& s = impl->ws.emplace<std::unique_ptr<PlainWs>>(std::make_unique<PlainWs>(impl->ioc));
            ZN_CHECK(open_stream(*impl, *s, *url, options));
        }
    } catch (const std::exception& e) {
        return fail(AppError::Http(e.what()));
    }
    // The guard is installed before the thread starts, so its run does not return at once with
    // nothing queued.
    impl->work.emplace(impl->ioc.get_executor());
    // A handler that throws is dropped and the loop goes on serving the others.
    impl->io_thread = std::thread([p = impl.get()] {
        while (catch_stray([p] { p->ioc.run(); })) {
        }
    });
    return WebSocket(std::move(impl));
}

WebSocket::WebSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebSocket::WebSocket(WebSocket&&) noexcept = default;
WebSocket& WebSocket::operator=(WebSocket&&) noexcept = default;
WebSocket::~WebSocket() = default;

// op is shared with the timer handler, so a timer that fires late still finds it alive after read
// has returned. read_buf is cleared so data holds only this message.
WsRead WebSocket::read(std::chrono::milliseconds limit) {
    auto& impl = *impl_;
    auto op = std::make_shared<LimitedOp>();
    impl.read_buf.clear();
    auto ec = impl.on_io([&](auto finish) {
        impl.read_timer.expires_after(limit);
        impl.read_timer.async_wait([&impl, op](beast::error_code e) {
            if (e || op->ended) return;
            op->timed_out = true;
            // Cancelling the lowest layer makes the pending read fail, and timed_out tells that
            // failure apart from others.
            impl.lowest().cancel();
        });
        std::visit(
            [&](auto& s) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, std::monostate>) {
                    s->async_read(impl.read_buf, [&impl, op, &s, finish](beast::error_code e, std::size_t) {
                        // ended is set before the timer is cancelled, so a timer handler that is
                        // already queued sees it and leaves the connection alone.
                        op->ended = true;
                        impl.read_timer.cancel();
                        // got_text is read inside the handler, on the io thread, where the
                        // stream's state is touched.
                        op->got_text = s->got_text();
                        finish(e);
                    });
                }
            },
            impl.ws);
    });
    WsRead r;
    if (!ec) {
        r.outcome = WsRead::Outcome::Message;
        r.text = op->got_text;
        r.data = beast::buffers_to_string(impl.read_buf.data());
    } else if (op->timed_out) {
        r.outcome = WsRead::Outcome::TimedOut;
    } else if (is_end_of_stream(ec)) {
        r.outcome = WsRead::Outcome::Closed;
        r.close_frame = ec == websocket::error::closed;
    } else {
        r.outcome = WsRead::Outcome::Error;
        r.error = error_text(ec);
    }
    return r;
}

std::expected<void, std::string> WebSocket::send_text(std::string_view data) { return impl_->send(data, true); }
std::expected<void, std::string> WebSocket::send_binary(std::string_view data) { return impl_->send(data, false); }

// Sends a normal close frame and waits for the closing handshake until limit, after which the
// socket is cancelled. Errors are discarded. It uses the same read_timer as read.
void WebSocket::close(std::chrono::milliseconds limit) {
    auto& impl = *impl_;
    auto op = std::make_shared<LimitedOp>();
    (void)impl.on_io([&](auto finish) {
        impl.read_timer.expires_after(limit);
        impl.read_timer.async_wait([&impl, op](beast::error_code e) {
            if (!e && !op->ended) impl.lowest().cancel();
        });
        std::visit(
            [&](auto& s) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, std::monostate>) {
                    s->async_close(websocket::close_code::normal, [&impl, op, finish](beast::error_code e) {
                        op->ended = true;
                        impl.read_timer.cancel();
                        finish(e);
                    });
                }
            },
            impl.ws);
    });
}

// Closes the socket on the io thread and waits until that is done, so a pending read then ends
// with an error.
void WebSocket::abort() {
    std::promise<void> done;
    auto f = done.get_future();
    asio::post(impl_->ioc, [&] {
        impl_->close_now();
        done.set_value();
    });
    f.get();
}

}  // namespace zn::net
