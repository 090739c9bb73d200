// The update check: version pieces, their comparison, the manifest, and the
// command against a fake version feed.
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "json/json_write.hpp"
#include "setup/update_manifest.hpp"
#include "setup_fixture.hpp"
#include "support/recording_sink.hpp"

using namespace zn::test;
using zn::setup::parse_version_parts;
using V = std::vector<std::uint64_t>;

// Parts are split on dots after trimming. Spaces, tabs and U+3000 around pieces are ignored, as
// are a leading "v" and a "+" sign. An empty, non-numeric or overflowing piece becomes 0, so 2^64
// gives {0} while 2^64−1 is kept.
TEST(UpdateVersion, Pieces) {
    struct Case {
        std::string text;
        V parts;
    };
    const Case cases[] = {
        {"0.1.0", {0, 1, 0}},
        {" 0.2.0 ", {0, 2, 0}},
        {"0 . 3\t.\u30004", {0, 3, 4}},
        {"v0.2.0", {0, 2, 0}},
        {"0.1.+1", {0, 1, 1}},
        {"1..2.", {1, 0, 2, 0}},
        {"", {0}},
        {"+.-1.1a.1 2", {0, 0, 0, 0}},
        {"18446744073709551615", {18446744073709551615ull}},
        {"18446744073709551616", {0}},
        {"100000000000000000000", {0}},  // twenty-one digits
        {"000000000000000000001", {1}},  // the value counts, not the digits
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version_parts(c.text), c.parts) << c.text;
}

TEST(UpdateVersion, NewerThanTheRunningVersion) {
    struct Case {
        std::string latest;
        bool newer;
    };
    const Case cases[] = {
        {"0.1.0", false}, {"0.1", false},   {"0.1.0.1", true},  {"0.2", true},   {"0.0.9", false},
        {"1", true},      {" 0.2.0 ", true}, {"v0.2.0", true}, {"v1.0.0", false}, {"0.1.+1", true},
    };
    for (const auto& c : cases) EXPECT_EQ(zn::setup::is_newer_version(c.latest, "0.1.0"), c.newer) << c.latest;
}

// A manifest is either an object or an array of up to three strings in the order version, notes,
// url. A missing notes becomes "" and a missing url becomes "/". Unknown fields are ignored, but
// duplicates, nulls and wrong types are refused with a line and column. latest keeps the untrimmed
// text.
TEST(UpdateManifest, Forms) {
    struct Case {
        std::string body;
        std::string answer;  // the UpdateInfo, or the reader's message
    };
    const Case cases[] = {
        {R"({"version":"0.2.0"})", R"({"has_update":true,"current":"0.1.0","latest":"0.2.0","notes":"","url":"/"})"},
        {R"(["0.2.0","修复"])", R"({"has_update":true,"current":"0.1.0","latest":"0.2.0","notes":"修复","url":"/"})"},
        {R"( {"url":"/dl","version":" 0.1 ","other":[1],"notes":"n"} )",
         R"({"has_update":false,"current":"0.1.0","latest":" 0.1 ","notes":"n","url":"/dl"})"},
        {R"({"version":"0.2.0","version":"0.3.0"})", "duplicate field `version` at line 1 column 20"},
        {R"({"version":"0.2.0","notes":null})", "invalid type: null, expected a string at line 1 column 28"},
        {R"({"version":2})", "invalid type: integer `2`, expected a string at line 1 column 12"},
        {R"(["0.2.0","n","/u","x"])", "invalid length 4, expected struct Manifest with 3 elements at line 1 column 22"},
        {R"([])", "invalid length 0, expected struct Manifest with 3 elements at line 1 column 2"},
        {R"({"notes":"n"})", "missing field `version` at line 1 column 13"},
        {"<html></html>", "expected value at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 1"},
        {R"({"version":"0.2.0"} [])", "trailing characters at line 1 column 21"},
    };
    for (const auto& c : cases) {
        auto m = zn::setup::parse_manifest(c.body);
        // A successful parse is turned into the update answer against 0.1.0; a failure gives the
        // reader's message text instead.
        std::string got = m ? zn::json::dump(zn::setup::update_info_json(*m, "0.1.0")) : m.error().text();
        EXPECT_EQ(got, c.answer) << c.body;
    }
}

namespace {

// Runs the command with empty arguments and waits for its answer. Any events go to a throwaway
// recording sink.
zn::commands::Answer check_update() {
    RecordingSink sink;
    return zn::commands::invoke_and_wait("check_update", nlohmann::json::object(), sink);
}

}  // namespace

// The feed comes from the maker endpoint variable. The second reply carries status 503 yet is
// still read as a manifest, so the check succeeds with has_update true.
TEST(CheckUpdate, AnswersTheFeedWhateverItsStatus) {
    zn::test::FakeHttpServer server;
    ::setenv("ZNTK_ENDPOINT_MAKER", server.base_url().c_str(), 1);
    server.push(FakeResponse::json(200, R"({"version":"0.1.0.1","notes":"n","url":"/download"})"));
    server.push(FakeResponse::json(503, R"(["0.2"])"));

    auto a = check_update();
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(zn::json::dump(*a),
              R"({"has_update":true,"current":"0.1.0","latest":"0.1.0.1","notes":"n","url":"/download"})");
    auto req = server.requests().at(0);
    EXPECT_EQ(req.path, "/update/latest.json");
    // The request names the app and its own version in the User-Agent header.
    EXPECT_EQ(req.header("User-Agent"), "zentrik/0.1.0");

    a = check_update();
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ((*a)["has_update"], true);
}

// Each pushed reply serves one call, in order: a non-JSON page, a manifest without a version, a
// body cut off after 5 bytes, and a connection closed with no reply. The first three share the
// parse-failure prefix, while the last one is a network failure.
TEST(CheckUpdate, FailureTexts) {
    zn::test::FakeHttpServer server;
    const std::string url = server.url("/update/latest.json");
    ::setenv("ZNTK_ENDPOINT_MAKER", server.base_url().c_str(), 1);
    server.push(FakeResponse::text(200, "<html>maintenance</html>"));
    server.push(FakeResponse::json(200, R"({"notes":"n"})"));
    server.push(FakeResponse::text(200, R"({"version":"0.2.0",)").close_after(5));
    server.push(FakeResponse::close());
    const std::string expected[] = {
        "更新信息解析失败: error decoding response body for url (" + url + "): expected value at line 1 column 1",
        "更新信息解析失败: error decoding response body for url (" + url +
            "): missing field `version` at line 1 column 13",
        "更新信息解析失败: request or response body error for url (" + url + ")",
        "检查更新失败（网络）: error sending request for url (" + url + ")",
    };
    for (const auto& want : expected) {
        auto a = check_update();
        ASSERT_FALSE(a);
        EXPECT_EQ(a.error(), want);
    }
}
