/*
 * Tests the command-line layer: scanning arguments into a name-to-value map, the readers for
 * booleans, modes, model sizes and numbers, the choice of voice id, applying options onto an
 * AppConfig in memory, and building the gap and subtitle timeline. The local scan helper puts a
 * program name in front, so each case lists only the real arguments while scan_cli_options still
 * sees element 0.
 */
#include <gtest/gtest.h>

#include "cli/options.hpp"

using namespace zn;
using namespace zn::cli;

namespace {
CliOptions scan(std::vector<std::string> args) {
    args.insert(args.begin(), "zentrik");
    return scan_cli_options(args);
}
}  // namespace

TEST(CliScan, NamesValuesAndSkips) {
    struct Case {
        std::vector<std::string> args;
        CliOptions want;
    } cases[] = {
        {{"--video", "a.mp4"}, {{"video", "a.mp4"}}},
        {{"video", "a"}, {{"video", "a"}}},
        {{"-video", "a"}, {{"video", "a"}}},
        {{"---video", "a"}, {{"video", "a"}}},
        {{"-v", "a", "--video", "b"}, {{"video", "b"}}},         // the later one wins
        {{"--Video", "a"}, {}},                                     // case-sensitive; "a" is then a name
        {{"--video=a"}, {}},                                        // not split at "="
        {{"--video"}, {}},                                          // a trailing name is ignored
        {{"--video", ""}, {{"video", ""}}},
        {{"--gap", "-1"}, {{"gap", "-1"}}},                         // a value may start with "-"
        {{"--nothing", "gap", "2"}, {{"gap", "2"}}},                // the element after an unknown is a name
        {{"-m", "clone", "-o", "out", "-g", "3", "-w", "small"},
         {{"mode", "clone"}, {"output", "out"}, {"gap", "3"}, {"whisper", "small"}}},
        {{"--sub-outline-color", "#fff", "--ds-key", "k", "--mm-key", "m", "--sub-font", "x"},
         {{"sub-outline-color", "#fff"}, {"ds-key", "k"}, {"mm-key", "m"}, {"sub-font", "x"}}},
    };
    for (const auto& c : cases) {
        auto got = scan(c.args);
        // The argument list is printed on failure so the failing case can be told apart.
        EXPECT_EQ(got, c.want) << testing::PrintToString(c.args);
    }
    // The program path itself is examined as a name too.
    EXPECT_EQ(scan_cli_options({"video", "x"}), (CliOptions{{"video", "x"}}));
}

TEST(CliReaders, BoolModeWhisperNumbers) {
    // Only these words count as true, after trimming and ignoring case; near misses such as t or
    // yess are not accepted.
    for (auto t : {"y", "1", "on", "yes", "true", " TRUE ", "Yes"}) EXPECT_TRUE(parse_cli_bool(t)) << t;
    for (auto t : {"", "0", "no", "false", "t", "yess"}) EXPECT_FALSE(parse_cli_bool(t)) << t;

    EXPECT_EQ(parse_cli_mode(" Recording ").value(), VoiceMode::Recording);
    EXPECT_EQ(parse_cli_mode("clone").value(), VoiceMode::Clone);
    // The message quotes the input trimmed and lower-cased, so " AI " shows as ai.
    EXPECT_EQ(app_error_text(parse_cli_mode(" AI ").error()), "invalid: --mode 仅支持 original / clone（收到 ai）");
    // LARGE and large-v3 both give LargeV3, so the match ignores case and accepts the short form.
    EXPECT_EQ(parse_cli_whisper("LARGE").value(), ModelSize::LargeV3);
    EXPECT_EQ(parse_cli_whisper("large-v3").value(), ModelSize::LargeV3);
    EXPECT_EQ(parse_cli_whisper("medium").value(), ModelSize::Medium);
    EXPECT_EQ(app_error_text(parse_cli_whisper("tiny").error()),
              "invalid: --whisper 仅支持 small / medium / large-v3（收到 tiny）");

    EXPECT_EQ(parse_cli_decimal("1.5"), 1.5);
    EXPECT_EQ(parse_cli_decimal("-2e1"), -20.0);
    EXPECT_EQ(parse_cli_decimal("+3"), 3.0);
    // A decimal must fill the whole string: no surrounding spaces, at most one leading sign, and
    // exponent form allowed, so -2e1 reads as -20.
    for (auto t : {"", " 1", "1 ", "abc", "1.2.3", "++1", "+-1", "--1"}) EXPECT_FALSE(parse_cli_decimal(t)) << t;

    EXPECT_EQ(parse_cli_u32("56"), 56u);
    EXPECT_EQ(parse_cli_u32("+3"), 3u);
    // 4294967295 is the largest u32 and is accepted; one more overflows and fails, as do
    // negatives, fractions, spaces and a lone sign.
    EXPECT_EQ(parse_cli_u32("4294967295"), 4294967295u);
    for (auto t : {"", "-1", "4294967296", "1.0", " 1", "+"}) EXPECT_FALSE(parse_cli_u32(t)) << t;
}

TEST(CliReaders, VoiceIdFromOptionOrConfiguredSource) {
    AppConfig cfg;
    cfg.voices.minimax_current = "mm";
    cfg.voices.edge_voice = "zh-CN-X";
    // An explicit option wins even when it is empty; only std::nullopt falls back to the
    // configured source.
    EXPECT_EQ(cli_voice_id(std::string(""), cfg), "");
    EXPECT_EQ(cli_voice_id(std::string("v1"), cfg), "v1");
    // With no source set the edge voice is used; Minimax uses minimax_current, and Aliyun and
    // Recording give an empty id.
    EXPECT_EQ(cli_voice_id(std::nullopt, cfg), "zh-CN-X");
    cfg.voices.source = VoiceSource::Minimax;
    EXPECT_EQ(cli_voice_id(std::nullopt, cfg), "mm");
    cfg.voices.source = VoiceSource::Aliyun;
    EXPECT_EQ(cli_voice_id(std::nullopt, cfg), "");
    cfg.voices.source = VoiceSource::Recording;
    EXPECT_EQ(cli_voice_id(std::nullopt, cfg), "");
}

TEST(CliOverrides, AppliedInMemory) {
    AppConfig cfg;
    CliOptions opts{{"whisper", "small"}, {"compute", "int8"}, {"mode", "original"}, {"tts-model", "m2"},
                    {"tts-speed", "1.25"}, {"gap", "3"}, {"sub-bg", "yes"}, {"sub-size", "56"},
                    {"sub-color", "#FFFFFF"}, {"sub-outline", "3"}, {"sub-outline-color", "#111111"},
                    {"burn-subs", "false"}};
    // Every option lands in its own AppConfig field; sub-outline also sets outline_enabled, on for
    // 3 here and off for 0 below.
    ASSERT_TRUE(apply_cli_overrides(opts, cfg));
    EXPECT_EQ(cfg.whisper.model_size, ModelSize::Small);
    EXPECT_EQ(cfg.whisper.compute_type, "int8");
    EXPECT_EQ(cfg.voices.mode, VoiceMode::Original);
    EXPECT_EQ(cfg.minimax.model, "m2");
    EXPECT_EQ(cfg.minimax.speed, 1.25);
    EXPECT_EQ(cfg.gap_threshold, 3.0);
    EXPECT_TRUE(cfg.subtitle.bg_enabled);
    EXPECT_EQ(cfg.subtitle.font_size, 56u);
    EXPECT_EQ(cfg.subtitle.text_color, "#FFFFFF");
    EXPECT_EQ(cfg.subtitle.outline_width, 3u);
    EXPECT_TRUE(cfg.subtitle.outline_enabled);
    EXPECT_EQ(cfg.subtitle.outline_color, "#111111");
    EXPECT_TRUE(cfg.burn_subs);  // burn-subs is a run flag, not a setting

    // Width 0 turns the outline off and stores 0 rather than leaving the old width.
    ASSERT_TRUE(apply_cli_overrides({{"sub-outline", "0"}}, cfg));
    EXPECT_FALSE(cfg.subtitle.outline_enabled);
    EXPECT_EQ(cfg.subtitle.outline_width, 0u);
}

TEST(CliOverrides, FirstBadValueFailsAndLaterOnesAreNotApplied) {
    struct Case {
        CliOptions opts;
        std::string error;
    } cases[] = {
        {{{"whisper", "huge"}, {"gap", "x"}}, "invalid: --whisper 仅支持 small / medium / large-v3（收到 huge）"},
        {{{"mode", "Studio"}}, "invalid: --mode 仅支持 original / clone（收到 studio）"},
        {{{"tts-speed", "fast"}, {"gap", "x"}}, "invalid: --tts-speed 非数字"},
        {{{"gap", "3s"}, {"sub-size", "x"}}, "invalid: --gap 非数字"},
        {{{"sub-size", "-1"}}, "invalid: --sub-size 非整数"},
        {{{"sub-outline", "-2"}}, "invalid: --sub-outline 非整数"},
        {{{"sub-outline", "1.5"}}, "invalid: --sub-outline 非整数"},
    };
    for (const auto& c : cases) {
        // A fresh config per case keeps one case's partial overrides from leaking into the next.
        AppConfig cfg;
        auto st = apply_cli_overrides(c.opts, cfg);
        ASSERT_FALSE(st);
        EXPECT_EQ(app_error_text(st.error()), c.error);
    }
    // Overrides before the failing one took effect; after it nothing was looked at.
    AppConfig cfg;
    ASSERT_FALSE(apply_cli_overrides({{"compute", "int8"}, {"gap", "bad"}, {"sub-size", "60"}}, cfg));
    EXPECT_EQ(cfg.whisper.compute_type, "int8");
    // 48 is the default font size, so sub-size 60, listed after the failing gap, was never
    // applied.
    EXPECT_EQ(cfg.subtitle.font_size, 48u);
}

TEST(CliTimeline, GapsBeforeLinesTickedByThreshold) {
    // Line a starts 1 s in, c starts 2 s after b ends and d 1.5 s after c, so three gap rows are
    // made, while b, only 0.04 s after a, gets none: 4 lines plus 3 gaps give 7 rows.
    std::vector<SubLine> lines = {{"a", 1.0, 2.0}, {"b", 2.04, 3.0}, {"c", 5.0, 6.0}, {"d", 7.5, 8.0}};
    auto rows = build_cli_timeline(lines, 2.0, true);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], (TimelineItem{TimelineKind::Gap, 0.0, 1.0, std::nullopt, true, 1.0, true, false, false}));
    EXPECT_EQ(rows[1], (TimelineItem{TimelineKind::Subtitle, 1.0, 2.0, "a", true, 1.0, true, false, false}));
    EXPECT_EQ(rows[2].text, "b");  // 0.04 s apart: no gap
    EXPECT_EQ(rows[3].kind, TimelineKind::Gap);
    EXPECT_TRUE(rows[3].enabled);  // exactly the threshold is kept
    EXPECT_EQ(rows[5].kind, TimelineKind::Gap);
    EXPECT_TRUE(rows[5].enabled);
    EXPECT_EQ(rows[6].text, "d");

    // Threshold 0 with the last argument false leaves every gap row unticked and no row muted.
    auto none = build_cli_timeline(lines, 0.0, false);
    for (const auto& r : none) {
        EXPECT_FALSE(r.muted);
        if (r.kind == TimelineKind::Gap) {
            EXPECT_FALSE(r.enabled);
        }
    }
    // A lone line starting at 0.05 s yields only its own row, no leading gap.
    EXPECT_EQ(build_cli_timeline({{"x", 0.05, 1}}, 1, false).size(), 1u);  // 0.05 s is no gap
}
