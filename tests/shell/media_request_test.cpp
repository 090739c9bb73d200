/*
 * Tests the media server's request handling: parsing raw request heads, turning a secret-prefixed
 * target into a file path, reading Range headers against a file size, and picking content types.
 */
#include "shell/media_request.hpp"

#include <gtest/gtest.h>

using namespace zn::shell;

TEST(MediaRequest, HeadParsing) {
    // Header names match regardless of case and values are trimmed. HTTP/1.1 keeps the connection
    // alive unless it is told to close.
    auto r = parse_request_head("GET /s/a.mp4 HTTP/1.1\r\nHost: x\r\nrange:  bytes=1-2 \r\nOrigin: zentrik://app\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, "GET");
    EXPECT_EQ(r->target, "/s/a.mp4");
    EXPECT_EQ(r->range, "bytes=1-2");
    EXPECT_EQ(r->origin, "zentrik://app");
    EXPECT_TRUE(r->keep_alive);
    // HTTP/1.0 closes by default, and "Close" is matched regardless of case.
    EXPECT_FALSE(parse_request_head("GET /a.mp4 HTTP/1.0\r\n")->keep_alive);
    EXPECT_FALSE(parse_request_head("GET /a.mp4 HTTP/1.1\r\nConnection: Close\r\n")->keep_alive);
    for (const char* bad : {"", "GET", "GET /a", "GET a HTTP/1.1\r\n", "GET /a SPDY/3\r\n", "GET /a HTTP/1.1\r\nNoColon\r\n"})
        EXPECT_FALSE(parse_request_head(bad)) << bad;
}

TEST(MediaRequest, TargetPath) {
    const std::string secret = "abc123";
    // The first segment must equal the secret exactly. The rest is percent-decoded into a path and
    // the query is dropped.
    EXPECT_EQ(media_target_path("/abc123/home/u/%E8%AE%B2%20a.mp4?x=1", secret), "/home/u/讲 a.mp4");
    // A near-miss secret, no path after the secret, a broken or truncated escape, an encoded NUL
    // and a missing secret are all refused.
    for (const char* bad : {"/abc124/home/a.mp4", "/abc12/home/a.mp4", "/abc1234/home/a.mp4", "/abc123",
                            "/abc123/%2", "/abc123/a%zz", "/abc123/home/%00x", "/home/a.mp4"})
        EXPECT_FALSE(media_target_path(bad, secret)) << bad;
}

TEST(MediaRequest, Ranges) {
    auto range = [](const char* h, std::uint64_t size) -> std::string {
        auto r = parse_range(h, size);
        if (std::holds_alternative<WholeFile>(r)) return "whole";
        if (std::holds_alternative<Unsatisfiable>(r)) return "416";
        auto b = std::get<ByteRange>(r);
        return std::to_string(b.first) + "-" + std::to_string(b.last);
    };
    EXPECT_EQ(range("bytes=0-0", 10), "0-0");
    EXPECT_EQ(range("bytes=3-", 10), "3-9");
    // A suffix longer than the file is clamped to the whole file, and an end past the file is
    // clamped to its last byte.
    EXPECT_EQ(range("bytes=-20", 10), "0-9");
    EXPECT_EQ(range("bytes=5-100", 10), "5-9");
    EXPECT_EQ(range("bytes=10-", 10), "416");
    // A zero-length suffix, a start at or past the end, and any range on an empty file answer 416.
    EXPECT_EQ(range("bytes=-0", 10), "416");
    EXPECT_EQ(range("bytes=0-", 0), "416");
    // A reversed range, non-numeric bounds or a unit other than bytes fall back to serving the
    // whole file.
    EXPECT_EQ(range("bytes=5-2", 10), "whole");
    EXPECT_EQ(range("bytes=a-b", 10), "whole");
    EXPECT_EQ(range("items=0-1", 10), "whole");
}

TEST(MediaRequest, ContentTypes) {
    // The extension is matched regardless of case. An unknown or missing extension falls back to a
    // generic binary type.
    EXPECT_EQ(media_content_type("/a/B.MP4"), "video/mp4");
    EXPECT_EQ(media_content_type("/a/b.webm"), "video/webm");
    EXPECT_EQ(media_content_type("/a/b.mp3"), "audio/mpeg");
    EXPECT_EQ(media_content_type("/a/b"), "application/octet-stream");
}
