// The opening commands through a recording opener, and the serial worker they run on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/dispatcher.hpp"
#include "support/fake_call.hpp"
#include "support/recording_opener.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::commands;
using Json = nlohmann::json;
using Req = test::RecordingOpener::Request;

namespace {

// Each test gets its own sink and a recording opener. SetUp points ZNTK_ENDPOINT_MAKER at a test
// host so that open_url builds predictable addresses. run passes both to the Call and waits in
// invoke_and_wait for the answer.
struct OpenCommands : ::testing::Test {
    test::RecordingSink sink;
    test::RecordingOpener opener;

    void SetUp() override { ::setenv("ZNTK_ENDPOINT_MAKER", "https://maker.test", 1); }

    Answer run(const std::string& name, Json args) {
        return invoke_and_wait(Call{name, std::move(args), &sink, &opener});
    }
};

}  // namespace

TEST_F(OpenCommands, RevealAndOpenOnlyExistingPaths) {
    auto file = test::scratch_dir() / "结果 1.mp4";
    test::write_file(file, "x");
    std::string missing = (test::scratch_dir() / "gone.mp4").string();

    // A path that does not exist is refused with a not-found error, and the opener gets no
    // request.
    EXPECT_EQ(run("open_dir", Json{{"path", missing}}), Answer(std::unexpected("not found: 文件不存在: " + missing)));
    EXPECT_EQ(run("open_result", Json{{"path", missing}}), Answer(std::unexpected("not found: 文件不存在: " + missing)));
    EXPECT_TRUE(opener.requests().empty()) << "nothing is opened for a missing path";

    // open_dir gives a "reveal" request for a file and for a folder alike, while open_result gives
    // "open_file".
    EXPECT_EQ(run("open_dir", Json{{"path", file.string()}}), Answer(nullptr));
    EXPECT_EQ(run("open_dir", Json{{"path", test::scratch_dir().string()}}), Answer(nullptr));
    EXPECT_EQ(run("open_result", Json{{"path", file.string()}}), Answer(nullptr));
    EXPECT_EQ(opener.requests(), (std::vector<Req>{{"reveal", file.string()},
                                                   {"reveal", test::scratch_dir().string()},
                                                   {"open_file", file.string()}}));

    // A failure from the opener is answered as a fixed prefix followed by its text.
    opener.failure = "No such file or directory";
    EXPECT_EQ(run("open_result", Json{{"path", file.string()}}),
              Answer(std::unexpected("open 失败: No such file or directory")));
}

// A leading slash is optional, so both forms give the same address. An empty path gives the site
// root with a trailing slash.
TEST_F(OpenCommands, PagesOfTheMakersSite) {
    for (const char* page : {"docs/setup", "/docs/setup"})
        EXPECT_EQ(run("open_url", Json{{"path", page}}), Answer(nullptr));
    EXPECT_EQ(run("open_url", Json{{"path", ""}}), Answer(nullptr));
    EXPECT_EQ(opener.requests(), (std::vector<Req>{{"open_url", "https://maker.test/docs/setup"},
                                                   {"open_url", "https://maker.test/docs/setup"},
                                                   {"open_url", "https://maker.test/"}}));
    opener.failure = "Permission denied";
    EXPECT_EQ(run("open_url", Json{{"path", "x"}}), Answer(std::unexpected("打开浏览器失败: Permission denied")));
}

// The scheme check is case-sensitive and must match from the first character. So "HTTPS", other
// schemes, no scheme, a leading dash and a leading space are all refused, and none of them reach
// the opener.
TEST_F(OpenCommands, ExternalAddressesMustBeHttpOrHttps) {
    for (const char* url : {"HTTPS://example.com", "ftp://example.com", "example.com", "file:///etc/passwd",
                            "-https://x", " https://x"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(run("open_external_url", Json{{"url", url}}), Answer(std::unexpected("仅支持 http/https 链接")));
    }
    EXPECT_TRUE(opener.requests().empty());
    EXPECT_EQ(run("open_external_url", Json{{"url", "http://"}}), Answer(nullptr));
    EXPECT_EQ(run("open_external_url", Json{{"url", "https://a.example/x y?q=1"}}), Answer(nullptr));
    EXPECT_EQ(opener.requests(), (std::vector<Req>{{"open_url", "http://"}, {"open_url", "https://a.example/x y?q=1"}}));
    opener.failure = "No such file or directory";
    EXPECT_EQ(run("open_external_url", Json{{"url", "https://x"}}),
              Answer(std::unexpected("打开浏览器失败: No such file or directory")));
}

// With the opener held, all four handle_invoke calls return at once and none is answered.
// has_api_key is still answered on the spot. Once the gate opens, each held call is answered
// exactly once, and the opener sees the requests one at a time in call order.
TEST_F(OpenCommands, TheCallerNeverWaitsAndAnswersKeepTheirOrder) {
    opener.hold();  // every open blocks until the gate opens
    std::vector<test::FakeCall> calls(4);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        Call c{"open_external_url", Json{{"url", "https://x/" + std::to_string(i)}}, &sink, &opener};
        ASSERT_TRUE(handle_invoke(std::move(c), calls[i].reply()));
    }
    // Still held: nothing is answered, yet every handle_invoke has returned.
    for (auto& c : calls) EXPECT_EQ(c.settle_count(), 0u);

    // An immediate command is not queued behind them.
    test::FakeCall immediate;
    ASSERT_TRUE(handle_invoke(Call{"has_api_key", Json{{"provider", "x"}}, &sink, &opener}, immediate.reply()));
    EXPECT_EQ(immediate.settle_count(), 1u);

    opener.open_gate();
    for (auto& c : calls) {
        EXPECT_EQ(c.wait(), Answer(nullptr));
        EXPECT_EQ(c.settle_count(), 1u);
    }
    std::vector<Req> want;
    for (std::size_t i = 0; i < calls.size(); ++i) want.push_back({"open_url", "https://x/" + std::to_string(i)});
    EXPECT_EQ(opener.requests(), want) << "served one after the other, in the order called";
}
