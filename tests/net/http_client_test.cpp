// The HTTP client against the fake server: what goes over the wire, what comes
// back, and the failure texts users see.
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "fakes/http_server.hpp"

using namespace std::chrono_literals;
using zn::net::HttpRequest;
using zn::net::http_request;
using zn::test::FakeHttpServer;
using zn::test::FakeResponse;

TEST(HttpClient, SendsMethodHeadersAndExactBodyAndReadsTheReply) {
    FakeHttpServer server;
    FakeResponse answer = FakeResponse::json(201, R"({"ok":true})");
    answer.headers.emplace_back("X-Trace", "abc 1");
    server.push(answer);

    std::string body("{\"a\":1}\0\xff", 9);  // bytes, embedded NUL included
    HttpRequest req;
    req.method = "POST";
    req.url = server.url("/v1/items?x=1&y=%20");
    req.headers = {{"Authorization", "Bearer k"}, {"X-Empty", ""}};
    req.body = body;
    req.content_type = "application/json";
    req.timeout = 5s;
    auto resp = http_request(req);
    ASSERT_TRUE(resp) << zn::app_error_text(resp.error());
    EXPECT_EQ(resp->status, 201);
    EXPECT_EQ(resp->reason, "Created");
    EXPECT_EQ(resp->body, R"({"ok":true})");
    EXPECT_EQ(resp->header("x-trace"), "abc 1");
    EXPECT_EQ(resp->header("content-type"), "application/json");

    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/v1/items?x=1&y=%20");
    EXPECT_EQ(reqs[0].path, "/v1/items");
    EXPECT_EQ(reqs[0].body, body);
    EXPECT_EQ(reqs[0].header("authorization"), "Bearer k");
    EXPECT_EQ(reqs[0].header("x-empty"), "");
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(reqs[0].header("Expect"));
}

TEST(HttpClient, NoContentTypeIsInventedAndGetSendsNoBody) {
    FakeHttpServer server;
    server.push(FakeResponse::status_only(204));
    server.push(FakeResponse::text(200, "x"));

    HttpRequest post{.method = "POST", .url = server.url("/raw"), .body = "abc"};
    ASSERT_TRUE(http_request(post));
    auto get = http_request(HttpRequest{.url = server.url("/g")});
    ASSERT_TRUE(get);
    EXPECT_EQ(get->body, "x");

    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_FALSE(reqs[0].header("Content-Type"));
    EXPECT_EQ(reqs[0].body, "abc");
    EXPECT_EQ(reqs[1].method, "GET");
    EXPECT_EQ(reqs[1].body, "");
}

TEST(HttpClient, StatusFailureTextsCarryCodeReasonAndUrl) {
    FakeHttpServer server;
    server.push(FakeResponse::status_only(429));
    server.push(FakeResponse::status_only(500));
    server.push(FakeResponse::status_only(599));

    std::string url = server.url("/v1/chat/completions");
    std::vector<std::string> texts;
    for (int i = 0; i < 3; ++i) {
        auto resp = http_request(HttpRequest{.method = "POST", .url = url});
        ASSERT_TRUE(resp);
        auto st = zn::net::check_status(*resp, url);
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().kind(), zn::AppError::Kind::Http);
        texts.push_back(st.error().text());
    }
    EXPECT_EQ(texts[0], "HTTP status client error (429 Too Many Requests) for url (" + url + ")");
    EXPECT_EQ(texts[1], "HTTP status server error (500 Internal Server Error) for url (" + url + ")");
    EXPECT_EQ(texts[2], "HTTP status server error (599) for url (" + url + ")");

    zn::net::HttpResponse ok;
    ok.status = 399;
    EXPECT_TRUE(zn::net::check_status(ok, url));
}

TEST(HttpClient, TimeOutEndsWithOperationTimedOut) {
    FakeHttpServer server;
    server.push(FakeResponse::json(200, "{}").after(2s));
    std::string url = server.url("/slow");
    auto start = std::chrono::steady_clock::now();
    auto resp = http_request(HttpRequest{.method = "POST", .url = url, .timeout = 200ms});
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().kind(), zn::AppError::Kind::Http);
    EXPECT_EQ(resp.error().text(), "error sending request for url (" + url + "): operation timed out");
    EXPECT_LT(took, 1500ms);
}

TEST(HttpClient, ConnectionFailuresAreSendErrors) {
    FakeHttpServer server;
    server.push(FakeResponse::close());
    std::string url = server.url("/x");
    auto hung_up = http_request(HttpRequest{.url = url});
    ASSERT_FALSE(hung_up);
    EXPECT_EQ(hung_up.error().text(), "error sending request for url (" + url + ")");

    // A port nothing listens on (the fake's port after it has gone away).
    std::string dead_url;
    {
        FakeHttpServer gone;
        dead_url = gone.url("/y");
    }
    auto refused = http_request(HttpRequest{.url = dead_url});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "error sending request for url (" + dead_url + ")");
}

TEST(HttpClient, ControlCharactersInHeadersAreRefusedBeforeSending) {
    FakeHttpServer server;
    std::string url = server.url("/x");
    for (std::string bad : std::vector<std::string>{"Bearer sk-1\n", "Bearer sk\r\nX-Injected: 1", std::string("a\0b", 3), "a\x7f"}) {
        auto resp = http_request(HttpRequest{.url = url, .headers = {{"Authorization", bad}}});
        ASSERT_FALSE(resp);
        EXPECT_EQ(resp.error().text(), "builder error for url (" + url + "): invalid header value (Authorization)");
    }
    auto bad_name = http_request(HttpRequest{.url = url, .headers = {{"X Bad", "v"}}});
    ASSERT_FALSE(bad_name);
    EXPECT_EQ(server.request_count(), 0u);

    EXPECT_TRUE(zn::net::header_value_ok("Bearer a\tb"));
    EXPECT_TRUE(zn::net::header_value_ok("中文"));
}

TEST(HttpClient, UrlsInTextsCarryNoCredentials) {
    FakeHttpServer server;
    server.push(FakeResponse::status_only(503));
    std::string url = "http://alice:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/v1";
    std::string shown = server.url("/v1");
    EXPECT_EQ(zn::net::redact_url(url), shown);

    auto resp = http_request(HttpRequest{.url = url});
    ASSERT_TRUE(resp);
    auto st = zn::net::check_status(*resp, url);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), "HTTP status server error (503 Service Unavailable) for url (" + shown + ")");
    // The credentials still went to the server as basic authentication.
    EXPECT_TRUE(server.requests().at(0).header("Authorization"));

    auto bad = http_request(HttpRequest{.url = "ftp://bob:pw@127.0.0.1/x"});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text().find("pw"), std::string::npos);
    EXPECT_EQ(bad.error().text().rfind("builder error", 0), 0u);

    auto garbage = http_request(HttpRequest{.url = "not a url"});
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().text(), "builder error");
}

TEST(HttpClient, RedirectsAreFollowed) {
    FakeHttpServer server;
    FakeResponse moved = FakeResponse::status_only(302);
    moved.headers.emplace_back("Location", "/final");
    server.push(moved);
    server.push(FakeResponse::text(200, "done"));
    auto resp = http_request(HttpRequest{.url = server.url("/start")});
    ASSERT_TRUE(resp);
    EXPECT_EQ(resp->body, "done");
    EXPECT_EQ(resp->header("Location"), std::nullopt);
    EXPECT_EQ(server.requests().at(1).path, "/final");
}

namespace {

// Collects log lines of the default logger while alive.
struct LogCapture {
    std::ostringstream out;
    std::shared_ptr<spdlog::logger> previous = spdlog::default_logger();
    LogCapture() {
        auto logger = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_st>(out));
        logger->set_level(spdlog::level::debug);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(previous); }
    std::size_t count(std::string_view needle) const {
        std::string s = out.str();
        std::size_t n = 0;
        for (auto p = s.find(needle); p != std::string::npos; p = s.find(needle, p + 1)) ++n;
        return n;
    }
};

}  // namespace

TEST(HttpClient, KeyOverPlainHttpToOtherHostsIsWarnedOncePerCall) {
    FakeHttpServer server;
    const std::string warning = "API key sent over plain http";
    {
        LogCapture logs;
        // Loopback: no warning.
        (void)http_request(HttpRequest{.url = server.url("/x"), .headers = {{"Authorization", "Bearer k"}}});
        (void)http_request(HttpRequest{.url = "http://localhost:" + std::to_string(server.port()) + "/x",
                                       .headers = {{"Authorization", "Bearer k"}}});
        EXPECT_EQ(logs.count(warning), 0u);
    }
    {
        // A non-loopback address that refuses at once: the request is still tried, and warned once.
        LogCapture logs;
        HttpRequest req{.url = "http://user:pw@0.0.0.0:1/v1", .headers = {{"Authorization", "Bearer k"}},
                        .timeout = std::chrono::milliseconds(500)};
        (void)http_request(req);
        EXPECT_EQ(logs.count(warning), 1u);
        EXPECT_EQ(logs.count("pw"), 0u);
        EXPECT_EQ(logs.count("Bearer"), 0u);
        // Without a key there is nothing to warn about; with carries_key there is.
        (void)http_request(HttpRequest{.url = "http://0.0.0.0:1/v1", .timeout = std::chrono::milliseconds(500)});
        EXPECT_EQ(logs.count(warning), 1u);
        (void)http_request(HttpRequest{.url = "http://0.0.0.0:1/v1", .timeout = std::chrono::milliseconds(500),
                                       .carries_key = true});
        EXPECT_EQ(logs.count(warning), 2u);
    }
}
