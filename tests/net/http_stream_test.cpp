// Streamed replies: the body arrives piece by piece, hooks can stop a transfer
// without failing it, a silent peer fails it, redirects can be held to https.
#include <gtest/gtest.h>

#include "fakes/http_server.hpp"
#include "net/http_client.hpp"

using namespace std::chrono_literals;
using zn::net::HttpRequest;
using zn::net::HttpResponse;
using zn::net::StreamHooks;
using zn::test::FakeHttpServer;
using zn::test::FakeResponse;
using zn::test::RecordedRequest;

namespace {

// Builds n bytes whose value depends on the position: 7 per step modulo 256, plus one more every
// 251 bytes. Because of that extra term the run does not repeat every 256 bytes, so a slice taken
// at the wrong offset compares unequal. For example, byte 1 is 7 and byte 251 is (1757 + 1) & 0xff
// = 222.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return s;
}

// Holds what the hooks from collecting() saw: each head, the body bytes joined in arrival order,
// and how many chunk calls delivered them.
struct Collected {
    std::vector<HttpResponse> heads;
    std::string body;
    std::size_t chunks = 0;
};

// Both hooks record into c and return true, so the transfer runs to the end. They hold c by
// reference, so c must outlive the returned hooks.
StreamHooks collecting(Collected& c) {
    StreamHooks h;
    h.on_head = [&c](const HttpResponse& head) {
        c.heads.push_back(head);
        return true;
    };
    h.on_chunk = [&c](std::string_view chunk) {
        EXPECT_EQ(c.heads.size(), 1u) << "the head comes before the first chunk";
        c.body.append(chunk);
        ++c.chunks;
        return true;
    };
    return h;
}

}  // namespace

TEST(HttpStream, HeadThenChunksOfTheRangeAndNoBodyKept) {
    const std::string content = pattern(300'000);
    FakeHttpServer server;
    server.on_request([&](const RecordedRequest& r) { return FakeResponse::file(r, content); });

    Collected c;
    // The range asks for everything from byte 1000 on, so the server answers 206 and the collected
    // body must equal the last 299000 bytes of content.
    auto resp = zn::net::http_stream(
        HttpRequest{.url = server.url("/f"), .headers = {{"Range", "bytes=1000-"}}}, collecting(c));
    ASSERT_TRUE(resp) << zn::app_error_text(resp.error());
    EXPECT_EQ(resp->status, 206);
    // When hooks are given, the returned response carries only the head, because every body byte
    // went to on_chunk.
    EXPECT_TRUE(resp->body.empty());
    ASSERT_EQ(c.heads.size(), 1u);
    EXPECT_EQ(c.heads[0].status, 206);
    EXPECT_EQ(c.heads[0].reason, "Partial Content");
    // The end is 299999 because the file holds 300000 bytes and ranges count both ends.
    EXPECT_EQ(c.heads[0].header("Content-Range"), "bytes 1000-299999/300000");
    EXPECT_EQ(c.body, content.substr(1000));
    EXPECT_GT(c.chunks, 1u) << "the body is not handed over whole";
    // Offsets are those of the stored file: no compressed transfer is asked for.
    EXPECT_FALSE(server.requests().at(0).header("Accept-Encoding"));
}

TEST(HttpStream, HookStopsAreAnswersNotFailures) {
    const std::string content = pattern(2'000'000);
    FakeHttpServer server;
    server.on_request([&](const RecordedRequest&) { return FakeResponse::text(200, content); });
    // As the checks below expect, the pushed 404 answers the first request and the on_request
    // handler answers the next one with the 2,000,000-byte 200.
    server.push(FakeResponse::text(404, "missing"));

    // on_head refusing: no chunk at all, the status is still answered.
    Collected refused;
    StreamHooks h = collecting(refused);
    // Accepting only statuses below 300 refuses the 404 head. The call still succeeds and reports
    // that status, and no chunk is delivered.
    h.on_head = [](const HttpResponse& head) { return head.status < 300; };
    auto r404 = zn::net::http_stream(HttpRequest{.url = server.url("/a")}, h);
    ASSERT_TRUE(r404);
    EXPECT_EQ(r404->status, 404);
    EXPECT_EQ(refused.chunks, 0u);

    // on_chunk refusing after the first piece of a large body.
    std::size_t seen = 0;
    StreamHooks first_only;
    // Returning false on the first chunk stops the transfer early. seen ends above zero but under
    // the full size, and the result is still the 200 reply rather than an error.
    first_only.on_chunk = [&](std::string_view chunk) {
        seen += chunk.size();
        return false;
    };
    auto r200 = zn::net::http_stream(HttpRequest{.url = server.url("/b")}, first_only);
    ASSERT_TRUE(r200);
    EXPECT_EQ(r200->status, 200);
    EXPECT_GT(seen, 0u);
    EXPECT_LT(seen, content.size());
}

TEST(HttpStream, ReplyWithoutBodyStillReportsItsHead) {
    FakeHttpServer server;
    server.push(FakeResponse::status_only(200));
    Collected c;
    auto resp = zn::net::http_stream(HttpRequest{.url = server.url("/empty")}, collecting(c));
    ASSERT_TRUE(resp);
    ASSERT_EQ(c.heads.size(), 1u);
    EXPECT_EQ(c.heads[0].status, 200);
    EXPECT_EQ(c.chunks, 0u);
}

TEST(HttpStream, SilenceLongerThanTheStallLimitFails) {
    FakeHttpServer server;
    // stall_after(1000) sends the head and 1000 body bytes and then goes quiet. after(1h) holds
    // back the whole reply, head included, far past the limit here.
    server.push(FakeResponse::text(200, pattern(5000)).stall_after(1000));  // silent mid-body
    server.push(FakeResponse::text(200, "late").after(1h));                 // silent before the head
    const std::string mid = server.url("/mid"), before = server.url("/before");

    Collected c;
    StreamHooks h = collecting(c);
    // The error text names the phase: a stall after the head is a body error, one before it is a
    // sending error, and both quote the limit in milliseconds.
    h.stall_limit = 100ms;
    auto stalled = zn::net::http_stream(HttpRequest{.url = mid}, h);
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().text(),
              "request or response body error for url (" + mid + "): no data received for 100 ms");
    EXPECT_EQ(c.body, pattern(5000).substr(0, 1000));

    auto silent = zn::net::http_stream(HttpRequest{.url = before}, h);
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().text(), "error sending request for url (" + before + "): no data received for 100 ms");
}

TEST(HttpStream, ConnectionClosedEarlyIsABodyError) {
    FakeHttpServer server;
    // close_after(1200) drops the connection after 1200 of the 5000 body bytes. The bytes already
    // received still reach the hook before the call fails.
    server.push(FakeResponse::text(200, pattern(5000)).close_after(1200));
    const std::string url = server.url("/cut");
    Collected c;
    auto resp = zn::net::http_stream(HttpRequest{.url = url}, collecting(c));
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().text(), "request or response body error for url (" + url + ")");
    EXPECT_EQ(c.body, pattern(5000).substr(0, 1200));
}

TEST(HttpStream, RedirectsInClearCanBeRefused) {
    FakeHttpServer server;
    // The same 302 answers every path except /final, so /start redirects to /final over plain
    // http.
    FakeResponse moved = FakeResponse::status_only(302);
    moved.headers.emplace_back("Location", server.url("/final"));
    server.on_request([&](const RecordedRequest& r) {
        return r.path == "/final" ? FakeResponse::text(200, "payload") : moved;
    });

    Collected followed;
    auto ok = zn::net::http_stream(HttpRequest{.url = server.url("/start")}, collecting(followed));
    ASSERT_TRUE(ok);
    EXPECT_EQ(followed.body, "payload");

    Collected refused;
    StreamHooks h = collecting(refused);
    h.https_redirects_only = true;
    const std::string url = server.url("/start");
    auto r = zn::net::http_stream(HttpRequest{.url = url}, h);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              "error following redirect for url (" + url + "): redirect to a non-https address refused");
    EXPECT_EQ(refused.body, "");
    // Three requests in all: /start and /final for the followed run, then /start alone for the
    // refused run, whose redirect target is never fetched.
    EXPECT_EQ(server.request_count(), 3u) << "the address in clear was never asked";
}
