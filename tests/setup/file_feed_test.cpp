// Reading the checksum feed.
#include "setup/file_feed.hpp"

#include <gtest/gtest.h>

using zn::setup::parse_file_feed;

TEST(FileFeed, ReadsEntriesAndRefusesWhatCannotBeTrusted) {
    const std::string a(64, 'a'), upper(64, 'F');
    // The extra field is ignored, a size of 0 is accepted, and upper-case hex is stored in lower
    // case, as the second lookup shows.
    auto feed = parse_file_feed(R"({"files":[{"name":"bin/ffmpeg","size":12,"sha256":")" + a +
                                R"(","extra":1},{"name":"bin/ffprobe","size":0,"sha256":")" + upper + R"("}]})");
    ASSERT_TRUE(feed) << feed.error().text();
    ASSERT_EQ(feed->files.size(), 2u);
    EXPECT_EQ(zn::setup::find_feed_entry(*feed, "bin/ffmpeg")->size, 12u);
    EXPECT_EQ(zn::setup::find_feed_entry(*feed, "bin/ffprobe")->sha256, std::string(64, 'f'));
    // A name that is not in the feed gives nullptr rather than an error.
    EXPECT_EQ(zn::setup::find_feed_entry(*feed, "bin/whisper_sidecar"), nullptr);

    struct Case {
        std::string text;
        std::string error;
    };
    // The first three cases are the feed's own checks: a digest too short, a digest with a non-hex
    // 'g', and a duplicate name. The last three fail in JSON reading, whose errors report line and
    // column: a missing size, a negative size, and text after the object.
    const Case cases[] = {
        {R"({"files":[{"name":"x","size":1,"sha256":"abc"}]})", "校验清单中 x 的 sha256 不是 64 位十六进制数"},
        {R"({"files":[{"name":"x","size":1,"sha256":")" + std::string(63, 'a') + "g\"}]}",
         "校验清单中 x 的 sha256 不是 64 位十六进制数"},
        {R"({"files":[{"name":"x","size":1,"sha256":")" + a + R"("},{"name":"x","size":2,"sha256":")" + a + "\"}]}",
         "校验清单中 x 出现了两次"},
        {R"({"files":[{"name":"x","sha256":")" + a + "\"}]}", "missing field `size` at line 1 column 98"},
        {R"({"files":[{"name":"x","size":-1,"sha256":")" + a + "\"}]}",
         "invalid value: integer `-1`, expected u64 at line 1 column 30"},
        {R"({"files":[]}{})", "trailing characters at line 1 column 13"},
    };
    for (const auto& c : cases) {
        auto r = parse_file_feed(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().text(), c.error) << c.text;
    }
}
