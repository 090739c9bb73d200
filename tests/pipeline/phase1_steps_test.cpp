/*
 * Tests the phase-1 helpers that pick the recognition engine and its cache label, read the raw
 * provider keys from the configuration file, size a line's character limit, and stretch subtitle
 * ends over gaps and past the last line.
 */
#include "pipeline/phase1/phase1_steps.hpp"

#include <gtest/gtest.h>

#include "config_store/folders.hpp"
#include "support/scratch.hpp"

using namespace zn::pipeline;
using zn::ModelSize;
using zn::SubLine;

TEST(Phase1Steps, EngineChoice) {
    struct Case {
        const char* provider;
        bool cloud, aliyun, volcano;
        AsrEngine want;
    };
    // A named provider is used only when its own flag is set, else the local engine. An empty
    // provider picks Aliyun only when both the cloud and aliyun flags are set. Names match case by
    // case, so "Aliyun" falls back to local.
    const Case cases[] = {
        {"aliyun", false, true, false, AsrEngine::Aliyun},
        {"aliyun", false, false, true, AsrEngine::Local},
        {"volcano", false, false, true, AsrEngine::Volcano},
        {"volcano", true, true, false, AsrEngine::Local},
        {"", true, true, false, AsrEngine::Aliyun},
        {"", true, false, true, AsrEngine::Local},
        {"", false, true, true, AsrEngine::Local},
        {"Aliyun", true, true, true, AsrEngine::Local},
        {"local", true, true, true, AsrEngine::Local},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        EXPECT_EQ(choose_asr_engine(c.provider, c.cloud, c.aliyun, c.volcano), c.want);
    }
    EXPECT_EQ(engine_cache_label(AsrEngine::Local, ModelSize::Medium), "medium");
    EXPECT_EQ(engine_cache_label(AsrEngine::Local, ModelSize::LargeV3), "large-v3");
    // Cloud engines have one label, whatever the model size.
    EXPECT_EQ(engine_cache_label(AsrEngine::Aliyun, ModelSize::Small), "aliyun-paraformer");
    EXPECT_EQ(engine_cache_label(AsrEngine::Volcano, ModelSize::Small), "volcano-bigasr");
}

TEST(Phase1Steps, RawConfigKeys) {
    auto path = *zn::config_path();
    // No file: both defaults.
    EXPECT_EQ(read_asr_provider_text(), "");
    EXPECT_FALSE(read_cloud_asr_flag());

    zn::test::write_file(path, R"({"asr_provider":"volcano","cloud_asr":true})");
    EXPECT_EQ(read_asr_provider_text(), "volcano");
    EXPECT_TRUE(read_cloud_asr_flag());

    // Keys of the wrong type read as their defaults.
    zn::test::write_file(path, R"({"asr_provider":5,"cloud_asr":"true"})");
    EXPECT_EQ(read_asr_provider_text(), "");
    EXPECT_FALSE(read_cloud_asr_flag());

    zn::test::write_file(path, "not json");
    EXPECT_FALSE(read_cloud_asr_flag());
}

TEST(Phase1Steps, MaxChars) {
    // The cases fit four fifths of the width over the font size, rounded down and at least 8: 1280
    // × 0.8 / 30 = 34.1 gives 34. A zero font size gives 256.
    EXPECT_EQ(max_chars_for(1920, 48), 32u);
    EXPECT_EQ(max_chars_for(0, 48), 8u);
    EXPECT_EQ(max_chars_for(320, 0), 256u);
    EXPECT_EQ(max_chars_for(320, 48), 8u);  // 5.33 -> at least 8
    EXPECT_EQ(max_chars_for(1280, 30), 34u);
}

// Gaps under a second close, wider ones grow the end by one second, and overlaps and the last line
// stay as they are.
TEST(Phase1Steps, GapsCloseOrGrow) {
    std::vector<SubLine> lines{{"A", 8.0, 10.0}, {"B", 10.5, 10.9}, {"C", 12.0, 13.0}, {"D", 14.0, 15.0},
                               {"E", 14.5, 16.0}};
    close_gaps(lines);
    EXPECT_DOUBLE_EQ(lines[0].end, 10.5);  // gap 0.5 closed
    EXPECT_DOUBLE_EQ(lines[1].end, 11.9);  // gap 1.1: one more second
    EXPECT_DOUBLE_EQ(lines[2].end, 14.0);  // gap exactly 1.0: grows and touches
    EXPECT_DOUBLE_EQ(lines[3].end, 15.0);  // overlap left alone
    EXPECT_DOUBLE_EQ(lines[4].end, 16.0);
}

TEST(Phase1Steps, TailStaysInsideTheVideo) {
    std::vector<SubLine> lines{{"A", 50.0, 59.7}};
    // The tail gains at most one second and stops at the video's length: 59.7 + 1 = 60.7 is cut to
    // 60.2.
    EXPECT_DOUBLE_EQ(extend_tail(lines, 60.2), 60.2);
    lines[0].end = 59.7;
    EXPECT_DOUBLE_EQ(extend_tail(lines, 80.0), 60.7);
    std::vector<SubLine> none;
    extend_tail(none, 10.0);
    EXPECT_TRUE(none.empty());
}
