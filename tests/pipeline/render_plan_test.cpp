/*
 * Tests the planning step that turns timeline rows and subtitle lines into PlanSegment entries
 * through build_segment_plan, along with style_fingerprint and prepare_render_context. The cases
 * cover how enabled subtitle rows take lines in order, which times and flags each entry carries,
 * and the splitting of an overlong line at punctuation with a log record. They also cover snapping
 * that split to word times from an ASR cache chosen by the video MD5, and a context's probed size,
 * hash and cache folders. VIDEO does not exist, so the plan tests read no media.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "pipeline/plan/render_plan.hpp"
#include "pipeline/context/render_context.hpp"
#include "pipeline/context/segment_plan.hpp"
#include "pipeline/work/work_folder.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::pipeline;

namespace {

TimelineItem sub(double s, double e, std::optional<std::string> text = std::nullopt, bool enabled = true) {
    return {TimelineKind::Subtitle, s, e, std::move(text), enabled, 1.0, false, false, false};
}
TimelineItem gap(double s, double e, double speed = 1.0) {
    return {TimelineKind::Gap, s, e, std::nullopt, true, speed, false, false, false};
}
// Gaps carry no text and are shown as "<gap>", so a case can state the whole plan as one list of
// strings.
std::vector<std::string> texts(const std::vector<PlanSegment>& plan) {
    std::vector<std::string> out;
    for (const auto& e : plan) out.push_back(e.text.value_or("<gap>"));
    return out;
}
const std::filesystem::path VIDEO = "/nonexistent/talk.mp4";

}  // namespace

// Each case names the rule it checks. Together they show that lines are trimmed, that "。" is added
// unless the line already ends in punctuation such as "？", and that text is taken only by enabled
// subtitle rows.
TEST(RenderPlan, RowsTakeLinesInOrder) {
    struct Case {
        const char* name;
        std::vector<TimelineItem> rows;
        std::vector<SubLine> lines;
        std::vector<std::string> want;
    } cases[] = {
        {"disabled row consumes nothing",
         {gap(0, 2, 2), sub(2, 4), sub(4, 5, "x", false), sub(5, 6)},
         {{"A", 9, 9}, {"B", 9, 9}},
         {"<gap>", "A。", "B。"}},
        {"blank line drops its row",
         {sub(0, 1), sub(1, 2)},
         {{"  ", 0, 0}, {"B", 0, 0}},
         {"B。"}},
        {"rows past the lines use their own text",
         {sub(0, 1), sub(1, 2), sub(2, 3, "自己的")},
         {{"A", 0, 0}, {"B", 0, 0}},
         {"A。", "B。", "自己的。"}},
        {"no own text either: dropped",
         {sub(0, 1), sub(1, 2), sub(2, 3)},
         {{"A", 0, 0}, {"B？", 0, 0}},
         {"A。", "B？"}},
        {"sentence end added once", {sub(0, 1)}, {{" 今天天气很好 ", 0, 0}}, {"今天天气很好。"}},
    };
    // 32 is the widest line allowed, so no line here is split. The empty MD5 means no word cache
    // is read.
    for (const auto& c : cases) EXPECT_EQ(texts(build_segment_plan(VIDEO, c.rows, c.lines, 32, "")), c.want) << c.name;
}

TEST(RenderPlan, EntriesCarryTimesLengthsAndFlags) {
    auto row = sub(2, 4);
    row.muted = true;
    row.sub_hidden = true;
    // A gap at speed 500 is planned with a duration of 2/99 s, so the 2-second gap is handled as
    // if its speed were 99.
    auto g = gap(0, 2, 500);
    g.ai_muted = true;
    auto plan = build_segment_plan(VIDEO, {g, row}, {{"A", 7, 8}}, 32, "");
    ASSERT_EQ(plan.size(), 2u);
    // A subtitle entry keeps its row's times (2 to 4), not the line's (7 to 8), and has duration
    // 0. In the last two flags, the gap's ai_muted comes first and the row's sub_hidden second.
    EXPECT_EQ(plan[0], (PlanSegment{std::nullopt, 0, 2, 2.0 / 99, true, false, true, false}));
    EXPECT_EQ(plan[1], (PlanSegment{"A。", 2, 4, 0.0, false, true, false, true}));
}

TEST(RenderPlan, OverlongLineIsCutAtPunctuationAndLogged) {
    auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    // Replaces the global default logger with one that writes into a ring buffer of 16 lines, so
    // the split notice can be read back.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("t", ring));
    // 20 characters, a comma after the sixth.
    std::string line = "一二三四五六，七八九十一二三四五六七八九";
    auto r = sub(10, 14);
    r.muted = true;
    // With max_chars 8 the 20-character line must be split; the comma is the only cut point.
    auto plan = build_segment_plan(VIDEO, {r}, {{line, 0, 0}}, 8, "");
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].text, "一二三四五六，");
    EXPECT_EQ(plan[1].text, "七八九十一二三四五六七八九。");
    for (const auto& e : plan) {
        EXPECT_EQ(e.dur, 0.0);
        EXPECT_TRUE(e.muted);
        EXPECT_FALSE(e.is_gap);
    }
    EXPECT_EQ(plan[0].start, 10.0);
    EXPECT_EQ(plan[0].end, plan[1].start);
    // The 4-second span is shared out by characters: 7 of 21 (the added "。" included) puts the cut
    // at 10 + 4·7/21.
    EXPECT_DOUBLE_EQ(plan[0].end, 10.0 + 4.0 * 7 / 21);  // proportional over the 21 characters with "。"; no words without an MD5
    auto logged = ring->last_formatted();
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find("行宽兜底：超宽字幕行已在标点处拆分"), std::string::npos);
    // The log line reports how many lines were added by splitting and the width limit that caused
    // it.
    EXPECT_NE(logged.back().find("split_added=1"), std::string::npos);
    EXPECT_NE(logged.back().find("max_chars=8"), std::string::npos);
}

TEST(RenderPlan, CutSnapsToWordsOfAnyEngineCache) {
    auto video = test::scratch_dir() / "v" / "talk.mp4";
    auto subs = test::scratch_dir() / "v" / "talk_缓存" / "字幕";
    // The cache folder is the video stem plus "_缓存/字幕". The file for another engine holds invalid
    // JSON and must not stop the plan. The 9999 file belongs to another hash, so its 11.5 must not
    // be used.
    test::write_file(subs / "asr_0123_other.json", "not json");
    test::write_file(subs / "asr_0123_local.json", R"([{"text":"x","start":11.0,"end":11.62}])");
    test::write_file(subs / "asr_9999_local.json", R"([{"text":"x","start":11.0,"end":11.5}])");
    // The proportional cut would fall near 10 + 4·8/21 ≈ 11.52. The word ending at 11.62 in the
    // 0123 file moves it there.
    std::string line = "一二三四五六七，八九十一二三四五六七八九";  // 20 characters, cut after 8
    auto plan = build_segment_plan(video, {sub(10, 14)}, {{line, 0, 0}}, 12, "0123");
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].end, 11.62);
    // Without an MD5 no cache is looked at.
    plan = build_segment_plan(video, {sub(10, 14)}, {{line, 0, 0}}, 12, "");
    EXPECT_NE(plan[0].end, 11.62);
}

TEST(RenderPlan, StyleFingerprintFollowsEveryStyleValue) {
    SubStyle a;
    auto fp = style_fingerprint(a);
    // The fingerprint is 8 lowercase hex characters and the same on every call for equal styles.
    EXPECT_EQ(fp.size(), 8u);
    EXPECT_EQ(fp.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(style_fingerprint(a), fp);
    SubStyle b;
    b.text_color = "#FFFFFE";
    EXPECT_NE(style_fingerprint(b), fp);
    SubStyle c;
    c.line_offset = 0.5;
    EXPECT_NE(style_fingerprint(c), fp);
}

TEST(RenderPlan, ContextProbesHashesAndMakesTheCacheFolders) {
    auto video = test::scratch_dir() / "c" / "clip.mp4";
    // Makes a one-second test video; the asserts below expect 320×240 from it.
    test::make_test_video(video, 1.0);
    AppConfig cfg;
    SubStyle style;
    style.font_size = 40;
    auto ctx = prepare_render_context(video, "zh-CN-X", test::scratch_dir() / "tmp1", cfg, style,
                                      VoiceSource::Minimax, true, false);
    ASSERT_TRUE(ctx) << app_error_text(ctx.error());
    EXPECT_EQ(ctx->width, 320u);
    EXPECT_EQ(ctx->height, 240u);
    EXPECT_EQ(ctx->video_md5, file_md5(video).value());
    EXPECT_EQ(ctx->style_fp, style_fingerprint(style));
    EXPECT_TRUE(std::filesystem::is_directory(ctx->pieces_dir));
    EXPECT_TRUE(std::filesystem::is_directory(ctx->speech_dir));
    EXPECT_EQ(ctx->pieces_dir, work_dir_for(video) / "片段");
    EXPECT_EQ(ctx->voice_source, VoiceSource::Minimax);
    EXPECT_TRUE(ctx->burn_subs);

    // The source is probed first, so a missing video fails with an Ffmpeg error. The original
    // render instead refuses it earlier with NotFound.
    auto missing = prepare_render_context(test::scratch_dir() / "none.mp4", "", "", cfg, style, VoiceSource::EdgeTts,
                                          false, false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), AppError::Kind::Ffmpeg);
}
