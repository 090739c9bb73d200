// One item against the fake download server: resuming, restarting, moving on
// to the next source, and refusing a file that does not match the feed.
#include "setup/download.hpp"

#include <gtest/gtest.h>

#include "setup_fixture.hpp"

using namespace zn::test;
using zn::setup::DownloadItem;
using zn::setup::FeedEntry;
namespace fs = std::filesystem;

namespace {

// 50,000 bytes, which is the size the feed entry promises.
const std::string kContent = file_bytes(50'000);

// Builds the feed entry with the content's size and SHA-256 hex. download_item checks the finished
// file against both.
FeedEntry entry_for(const std::string& content) {
    return {"models/large-v3/model.bin", content.size(), zn::text::digest_hex(content, zn::text::DigestKind::Sha256)};
}

struct Outcome {
    zn::Status status;
    std::vector<std::uint64_t> reported;  // downloaded counts of the progress calls
};

// The mirror is the first source and the hub the second. Partial bytes collect in part, next to
// dest, until the file checks out.
class DownloadItemTest : public ::testing::Test {
protected:
    DownloadServer mirror, hub;
    fs::path dest = scratch_dir() / "models/model.bin";
    fs::path part = zn::setup::part_path(dest);

    void SetUp() override { fs::create_directories(dest.parent_path()); }

    DownloadItem item() const {
        return {{mirror.http.url("/m/model.bin"), hub.http.url("/h/model.bin")}, dest, "模型 model.bin", 1};
    }
    // Records the downloaded count from each progress call, so tests can check where counting
    // starts.
    Outcome run(const FeedEntry& expected = entry_for(kContent)) {
        Outcome r;
        r.status = zn::setup::download_item(item(), expected, test_transfer(),
                                            [&](std::uint64_t done, std::uint64_t) { r.reported.push_back(done); });
        return r;
    }
};

}  // namespace

TEST_F(DownloadItemTest, ResumesAPartFileByteExactly) {
    mirror.serve("/m/model.bin", kContent);
    // The part holds 1000 bytes, so the request asks for bytes=1000- and only the remaining 49,000
    // are fetched.
    write_file(part, kContent.substr(0, 1000));
    Outcome r = run();
    ASSERT_TRUE(r.status) << zn::app_error_text(r.status.error());
    EXPECT_EQ(read_file(dest), kContent);
    EXPECT_FALSE(fs::exists(part));
    auto reqs = mirror.requests_for("/m/model.bin");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].header("Range"), "bytes=1000-");
    EXPECT_EQ(reqs[0].header("User-Agent"), "zentrik/0.1.0");
    ASSERT_FALSE(r.reported.empty());
    // The first report counts the bytes already in the part, not only the bytes of this response.
    EXPECT_GT(r.reported.front(), 1000u) << "the first report counts the resumed bytes";
    EXPECT_EQ(hub.http.request_count(), 0u);
}

TEST_F(DownloadItemTest, AnswersThatDoNotContinueThePartStartOver) {
    // A source that ignores the range answers 200: the part is written from the beginning.
    mirror.script("/m/model.bin", FakeResponse::text(200, kContent));
    write_file(part, std::string(1000, 'x'));
    ASSERT_TRUE(run().status);
    EXPECT_EQ(read_file(dest), kContent);

    // A 206 that starts elsewhere than the part's end: the part is dropped and asked for from 0.
    fs::remove(dest);
    write_file(part, std::string(1000, 'x'));
    FakeResponse elsewhere = FakeResponse::text(206, kContent.substr(500));
    // The range starts at 500 but the part ends at 1000. The recorded requests show this run as
    // the second (resuming at 1000) and the third (with no Range after the part is dropped). The
    // first request is from the run above.
    elsewhere.headers.emplace_back("Content-Range", "bytes 500-49999/50000");
    mirror.script("/m/model.bin", elsewhere);
    mirror.serve("/m/model.bin", kContent);
    Outcome r = run();
    ASSERT_TRUE(r.status) << zn::app_error_text(r.status.error());
    EXPECT_EQ(read_file(dest), kContent);
    auto reqs = mirror.requests_for("/m/model.bin");
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[1].header("Range"), "bytes=1000-");
    EXPECT_FALSE(reqs[2].header("Range"));
}

TEST_F(DownloadItemTest, Answer416CompletesACompletePartAndDropsAnyOther) {
    mirror.serve("/m/model.bin", kContent);
    // The part already holds all 50,000 bytes, so the range starts past the end. The answer
    // completes the part, which still matches size and digest.
    write_file(part, kContent);
    ASSERT_TRUE(run().status);
    EXPECT_EQ(read_file(dest), kContent);
    EXPECT_EQ(mirror.requests_for("/m/model.bin").at(0).header("Range"), "bytes=50000-");

    // 416 for a part that is not complete: that part is no use to any source.
    fs::remove(dest);
    // Only 800 bytes are served, so a range from 1000 is past the end. This part is dropped, and
    // the hub is asked for the whole file.
    mirror.serve("/m/model.bin", kContent.substr(0, 800));
    hub.serve("/h/model.bin", kContent);
    write_file(part, kContent.substr(0, 1000));
    ASSERT_TRUE(run().status);
    EXPECT_EQ(read_file(dest), kContent);
    EXPECT_FALSE(hub.requests_for("/h/model.bin").at(0).header("Range"));
}

TEST_F(DownloadItemTest, InterruptedAttemptKeepsThePartForTheNextSource) {
    struct Case {
        const char* what;
        FakeResponse first;
    };
    // Both cases stop after 20,000 bytes. With kSoonGivenUp a stall is abandoned quickly, and the
    // hub resumes the kept part at bytes=20000-.
    const Case cases[] = {
        {"stalled", FakeResponse::text(200, kContent).stall_after(20'000)},
        {"closed early", FakeResponse::text(200, kContent).close_after(20'000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadServer m, h;
        m.script("/m/model.bin", c.first);
        h.serve("/h/model.bin", kContent);
        DownloadItem it{{m.http.url("/m/model.bin"), h.http.url("/h/model.bin")}, dest, "模型 model.bin", 1};
        auto st = zn::setup::download_item(it, entry_for(kContent), test_transfer(kSoonGivenUp), [](auto, auto) {});
        ASSERT_TRUE(st) << zn::app_error_text(st.error());
        EXPECT_EQ(read_file(dest), kContent);
        EXPECT_EQ(h.requests_for("/h/model.bin").at(0).header("Range"), "bytes=20000-");
        fs::remove(dest);
    }
}

TEST_F(DownloadItemTest, FileThatDoesNotMatchTheFeedIsDeletedAndFailsTheItem) {
    std::string wrong = kContent;
    // Flipping one bit keeps the size at 50,000, so only the digest can reject it. The "longer"
    // case exceeds the size instead.
    wrong[30'000] ^= 0x01;
    struct Case {
        const char* what;
        std::string served;
        std::string error;
    };
    const Case cases[] = {
        {"digest", wrong, "模型 model.bin 下载失败：文件校验失败：SHA-256 不符，已删除下载的部分"},
        {"longer", kContent + "tail",
         "模型 model.bin 下载失败：文件校验失败：大小超过 50000 字节，已删除下载的部分"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadServer m, h;
        m.serve("/m/model.bin", c.served);
        h.serve("/h/model.bin", kContent);
        // A 100-byte part shows that a resumed download is also checked and deleted when it fails.
        write_file(part, c.served.substr(0, 100));
        DownloadItem it{{m.http.url("/m/model.bin"), h.http.url("/h/model.bin")}, dest, "模型 model.bin", 1};
        auto st = zn::setup::download_item(it, entry_for(kContent), test_transfer(), [](auto, auto) {});
        ASSERT_FALSE(st);
        EXPECT_EQ(zn::app_error_text(st.error()), c.error);
        EXPECT_FALSE(fs::exists(part));
        EXPECT_FALSE(fs::exists(dest));
        EXPECT_EQ(h.http.request_count(), 0u) << "a wrong file ends the item";
    }
}

TEST_F(DownloadItemTest, EverySourceFailingGivesTheLastError) {
    mirror.script("/m/model.bin", FakeResponse::text(503, "busy"));
    // The hub sends a short body without error: the part stays for a later run.
    FakeResponse shorter = FakeResponse::text(200, kContent.substr(0, 40'000));
    hub.script("/h/model.bin", shorter);
    Outcome r = run();
    ASSERT_FALSE(r.status);
    EXPECT_EQ(zn::app_error_text(r.status.error()), "模型 model.bin 下载失败：下载不完整（40000 / 50000 字节）");
    EXPECT_EQ(read_file(part), kContent.substr(0, 40'000));

    hub.script("/h/model.bin", FakeResponse::text(404, "gone"));
    mirror.script("/m/model.bin", FakeResponse::close());
    // The mirror closes without answering and the hub answers 404. The reported error is the
    // hub's, the last source tried, and the mirror still resumes from the kept 40,000 bytes.
    r = run();
    ASSERT_FALSE(r.status);
    EXPECT_EQ(zn::app_error_text(r.status.error()), "模型 model.bin 下载失败：HTTP 404 Not Found");
    EXPECT_EQ(mirror.requests_for("/m/model.bin").back().header("Range"), "bytes=40000-");

    // With an empty source list there is nothing to try, so the error is distinct.
    DownloadItem none{{}, dest, "模型 model.bin", 1};
    auto st = zn::setup::download_item(none, entry_for(kContent), test_transfer(), [](auto, auto) {});
    EXPECT_EQ(zn::app_error_text(st.error()), "模型 model.bin 下载失败：无可用源");
}

TEST_F(DownloadItemTest, RedirectInClearIsNotFollowed) {
    // The 302 points at the hub's plain http address. Following it is refused, so the hub is never
    // contacted.
    FakeResponse moved = FakeResponse::status_only(302);
    moved.headers.emplace_back("Location", hub.http.url("/h/model.bin"));
    mirror.script("/m/model.bin", moved);
    hub.serve("/h/model.bin", kContent);
    DownloadItem it{{mirror.http.url("/m/model.bin")}, dest, "模型 model.bin", 1};
    auto st = zn::setup::download_item(it, entry_for(kContent), test_transfer(), [](auto, auto) {});
    ASSERT_FALSE(st);
    EXPECT_EQ(zn::app_error_text(st.error()), "模型 model.bin 下载失败：error following redirect for url (" +
                                                  mirror.http.url("/m/model.bin") +
                                                  "): redirect to a non-https address refused");
    EXPECT_EQ(hub.http.request_count(), 0u);
}
