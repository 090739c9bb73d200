// The local media server over real loopback connections.
#include "shell/media_server.hpp"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/http_client.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::shell;
using namespace zn::test;
namespace fs = std::filesystem;

namespace {

// Each test gets a server already running, with one 20-byte video in an allowed folder, a work
// folder beside it, a data folder holding both a private and a servable file, and a file outside
// every folder.
class MediaServerTest : public ::testing::Test {
protected:
    // The 20 bytes of content_ let each range case below be traced by index, 0 to 19.
    void SetUp() override {
        data_ = home_dir() / ".local/share/Zentrik";
        videos_ = home_dir() / "videos";
        content_ = "0123456789abcdefghij";
        write_file(videos_ / "讲课 1.mp4", content_);
        write_file(videos_ / "讲课 1_缓存" / "_preview" / "seg_0.mp4", "segment");
        write_file(data_ / "secrets.json", R"({"apikey-deepseek":"sk-x"})");
        write_file(data_ / "audio_previews" / "v.mp3", "mp3");
        write_file(home_dir() / "other" / "private.txt", "private");
        // No folders are given at start, so the video folder is opened only by allow_folder
        // afterwards; the allowed origin is the one the CORS test expects echoed.
        auto started = MediaServer::start({.allowed_origin = "zentrik://app", .data_dir = data_, .folders = {}});
        // A failed start aborts the test here, so server_ is set in every test body.
        ASSERT_TRUE(started);
        server_ = std::move(*started);
        server_->allow_folder(videos_);
    }

    // On a transport failure the error text is reported and an empty response is returned, so the
    // caller's checks fail instead of reading a missing value.
    net::HttpResponse get(const std::string& url, net::HttpHeaders headers = {}, std::string method = "GET") {
        auto r = net::http_request({.method = method, .url = url, .headers = std::move(headers)});
        EXPECT_TRUE(r) << (r ? "" : app_error_text(r.error()));
        return r ? *r : net::HttpResponse{};
    }

    fs::path data_, videos_;
    std::string content_;
    std::unique_ptr<MediaServer> server_;
};

}  // namespace

TEST_F(MediaServerTest, WholeFileAndRanges) {
    // The file name is percent-encoded byte by byte in UTF-8, and the space becomes %20.
    std::string url = server_->url_for(videos_ / "讲课 1.mp4");
    EXPECT_NE(url.find("%E8%AE%B2%E8%AF%BE%201.mp4"), std::string::npos);
    auto whole = get(url);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, content_);
    EXPECT_EQ(whole.header("Content-Type"), "video/mp4");
    EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");

    struct Case {
        const char* range;
        long status;
        std::string body;
        std::string content_range;
    } cases[] = {
        {"bytes=2-5", 206, "2345", "bytes 2-5/20"},
        {"bytes=15-", 206, "fghij", "bytes 15-19/20"},
        {"bytes=-3", 206, "hij", "bytes 17-19/20"},
        {"bytes=18-99", 206, "ij", "bytes 18-19/20"},
        {"bytes=20-", 416, "", "bytes */20"},
        {"bytes=0-1,4-5", 200, content_, ""},  // several ranges: the whole file
    };
    for (const auto& c : cases) {
        auto r = get(url, {{"Range", c.range}});
        EXPECT_EQ(r.status, c.status) << c.range;
        EXPECT_EQ(r.body, c.body) << c.range;
        // A missing Content-Range header compares as "", the value expected for 200.
        EXPECT_EQ(r.header("Content-Range").value_or(""), c.content_range) << c.range;
    }
    // HEAD answers as GET would, with no body: the length is 5 - 2 + 1 = 4.
    auto head = get(url, {{"Range", "bytes=2-5"}}, "HEAD");
    EXPECT_EQ(head.status, 206);
    EXPECT_EQ(head.header("Content-Length"), "4");
}

TEST_F(MediaServerTest, OnlyAllowedFilesWithTheSecret) {
    struct Case {
        fs::path file;
        long status;
    } cases[] = {
        {videos_ / "讲课 1_缓存" / "_preview" / "seg_0.mp4", 200},  // the work folder beside the video
        {data_ / "audio_previews" / "v.mp3", 200},
        {data_ / "secrets.json", 403},
        {data_ / "app-config.json", 404},                       // missing
        {home_dir() / "other" / "private.txt", 403},
        {videos_ / ".." / "other" / "private.txt", 403},
    };
    // A missing file answers 404 even in the data folder, while an existing file that is not
    // allowed answers 403. The ".." path resolves outside the video folder and is refused.
    for (const auto& c : cases) EXPECT_EQ(get(server_->url_for(c.file)).status, c.status) << c.file;

    // A link inside an allowed folder is followed before the check.
    fs::create_symlink(data_ / "secrets.json", videos_ / "link.json");
    // The link's target lies in the data folder, so it is refused even though the link itself sits
    // in an allowed folder.
    EXPECT_EQ(get(server_->url_for(videos_ / "link.json")).status, 403);
    // Even a video folder that holds the data folder does not open it.
    server_->allow_folder(home_dir());
    // Home is now allowed, yet secrets.json stays refused while the other file under home opens.
    EXPECT_EQ(get(server_->url_for(data_ / "secrets.json")).status, 403);
    EXPECT_EQ(get(server_->url_for(home_dir() / "other" / "private.txt")).status, 200);

    std::string good = server_->url_for(videos_ / "讲课 1.mp4");
    std::string base = server_->base_url();
    // url_for yields base_url plus the file part, and base_url is the origin plus a secret
    // segment. The secret is replaced here by "/0000", and on the next line it is dropped; both
    // requests must be refused.
    std::string wrong_secret = server_->origin() + "/0000" + good.substr(base.size());
    EXPECT_EQ(get(wrong_secret).status, 403);
    EXPECT_EQ(get(server_->origin() + good.substr(base.size())).status, 403);
}

// The allowed origin is echoed back, any other origin gets no header at all, and POST is refused
// with 405.
TEST_F(MediaServerTest, CorsOnlyForTheAppOrigin) {
    std::string url = server_->url_for(videos_ / "讲课 1.mp4");
    EXPECT_EQ(get(url, {{"Origin", "zentrik://app"}}).header("Access-Control-Allow-Origin"), "zentrik://app");
    EXPECT_FALSE(get(url, {{"Origin", "https://evil.example"}}).header("Access-Control-Allow-Origin"));
    EXPECT_EQ(get(url, {}, "POST").status, 405);
}

TEST_F(MediaServerTest, StopsWithConnectionsOpen) {
    // An idle keep-alive connection must not hold the server up.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is the text after the last ':' of the origin.
    addr.sin_port = htons(static_cast<uint16_t>(std::stoi(server_->origin().substr(server_->origin().rfind(':') + 1))));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Only the request line is sent, without the blank line, so the server is left waiting for the
    // rest of the headers.
    std::string half = "GET / HTTP/1.1\r\n";
    ASSERT_GT(::send(fd, half.data(), half.size(), 0), 0);
    // Destroying the server must return while this connection is open; afterwards a read sees end
    // of stream or an error.
    server_.reset();
    char c;
    EXPECT_LE(::recv(fd, &c, 1, 0), 0);  // closed (or reset) by the server
    ::close(fd);
}
