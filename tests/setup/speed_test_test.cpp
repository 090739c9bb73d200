// Timing the model sources and ranking them.
#include "setup/speed_test.hpp"

#include <gtest/gtest.h>

#include "setup/items.hpp"
#include "setup_fixture.hpp"

using namespace zn::test;

// The only scripted answer ignores the Range header, sends all 3,000,000 bytes and goes silent
// after 2,600,000. With the 30-second stall limit, a score above zero shows that the client
// stopped reading once it had what it asked for.
TEST(SpeedTest, ScoresOnlyWhatItAskedFor) {
    DownloadServer source;
    const std::string model = file_bytes(3'000'000);
    // Ignores the range and sends the whole file, but goes silent well after the
    // asked length: a client that reads past 2,000,001 bytes waits for the stall
    // limit and scores 0; one that stops there never meets it.
    source.script("/s/model.bin", FakeResponse::text(200, model).stall_after(2'600'000));
    EXPECT_GT(zn::setup::source_score(source.http.url("/s"), test_transfer()), 0u);
    // The range is inclusive: bytes 0 through 2000000 make 2,000,001 bytes, the length the comment
    // above refers to.
    EXPECT_EQ(source.http.requests().at(0).header("Range"), "bytes=0-2000000");

    // The first call used up the path's single script, so this request reaches the file serving,
    // which answers with just the asked range.
    source.serve("/s/model.bin", model);  // honours the range
    EXPECT_GT(zn::setup::source_score(source.http.url("/s"), test_transfer()), 0u);
}

// Three scripted answers, one per call in order: a 404, a 200 that closes after 100 bytes, and a
// 206 that goes silent after 100 bytes. The short 400 ms stall limit ends the third attempt
// quickly, and each answer must score 0.
TEST(SpeedTest, UnusableSourcesScoreZero) {
    DownloadServer source;
    source.script("/s/model.bin", FakeResponse::text(404, "x"));
    source.script("/s/model.bin", FakeResponse::text(200, file_bytes(10'000)).close_after(100));
    source.script("/s/model.bin", FakeResponse::text(206, file_bytes(10'000)).stall_after(100));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(zn::setup::source_score(source.http.url("/s"), test_transfer(kSoonGivenUp)), 0u) << i;
}

// Sources are ordered by score, highest first. Equal scores (0,0 and 7,7) keep the input order, so
// mirror stays ahead of hub.
TEST(SpeedTest, RankingByScore) {
    const std::vector<std::string> sources = {"mirror", "hub"};
    struct Case {
        std::vector<std::uint64_t> scores;
        std::vector<std::string> ranked;
    };
    const Case cases[] = {
        {{0, 0}, {"mirror", "hub"}},
        {{0, 5}, {"hub", "mirror"}},
        {{7, 7}, {"mirror", "hub"}},
        {{9, 3}, {"mirror", "hub"}},
        {{1, 2}, {"hub", "mirror"}},
    };
    for (const auto& c : cases) EXPECT_EQ(zn::setup::rank_sources(sources, c.scores), c.ranked) << c.scores[1];
}

// The two endpoint variables decide the hosts. model_sources appends the same repository path to
// each and lists the mirror before the hub.
TEST(SetupItems, ToolAndModelPlans) {
    ::setenv("ZNTK_ENDPOINT_HF_MIRROR", "https://mirror.test", 1);
    ::setenv("ZNTK_ENDPOINT_HF", "https://hub.test", 1);
    auto sources = zn::setup::model_sources();
    EXPECT_EQ(sources, (std::vector<std::string>{"https://mirror.test/Systran/faster-whisper-large-v3/resolve/main",
                                                 "https://hub.test/Systran/faster-whisper-large-v3/resolve/main"}));

    // With ffmpeg not wanted, only ffprobe and the engine come back. The ffprobe item's URL is the
    // maker endpoint plus /download/linux/ffprobe, and its feed name is relative to the data
    // folder.
    auto tools = zn::setup::tool_items("https://maker.test", "/d/bin", {.ffmpeg = false, .ffprobe = true, .engine = true});
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].urls, std::vector<std::string>{"https://maker.test/download/linux/ffprobe"});
    EXPECT_EQ(tools[0].dest, "/d/bin/ffprobe");
    EXPECT_EQ(tools[0].name, "ffprobe");
    EXPECT_EQ(tools[0].feed_name, "bin/ffprobe");
    EXPECT_EQ(tools[1].name, "识别引擎");
    EXPECT_EQ(tools[1].approx_size, 105'000'000u);

    // The sources are passed hub first. Each model item lists its URLs in that same order, so
    // model.bin tries the hub before the mirror.
    auto models = zn::setup::model_items({sources[1], sources[0]}, "/d/models/large-v3");
    ASSERT_EQ(models.size(), 5u);
    EXPECT_EQ(models[4].urls, (std::vector<std::string>{sources[1] + "/model.bin", sources[0] + "/model.bin"}));
    EXPECT_EQ(models[4].name, "模型 model.bin");
    EXPECT_EQ(models[4].feed_name, "models/large-v3/model.bin");
    // total_size sums approx_size over all five model items, which gives 3,098,000,000 bytes here.
    EXPECT_EQ(zn::setup::total_size(models), 3'086'000'000u + 4 * 3'000'000u);
    // config.json comes first and model.bin last. Each dest is the model folder joined with the
    // file name.
    EXPECT_EQ(models[0].dest, "/d/models/large-v3/config.json");
}
