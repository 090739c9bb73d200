// The welded clips of the synthesized voice: their keys, their lengths, the
// speech cache and the clip cache, one piece at a time and a whole plan at once.
#include <gtest/gtest.h>

#include <thread>

#include "ffmpeg/media_reader.hpp"
#include "job_control/job_control.hpp"
#include "pipeline/pieces/ai_pieces.hpp"
#include "pipeline/pieces/ai_segments.hpp"
#include "pipeline/context/render_context.hpp"
#include "pipeline/clone_fixture.hpp"
#include "pipeline/work/work_folder.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"
#include "tts/cache_key.hpp"

using namespace zn;
using namespace zn::pipeline;
namespace fs = std::filesystem;

namespace {

PlanSegment sentence(std::string text, double s, double e, bool muted = false, bool ai_muted = false,
                     bool hidden = false) {
    return {std::move(text), s, e, 0.0, false, muted, ai_muted, hidden};
}
// gap sets the fourth field to the played length and the fifth to true, while sentence leaves them
// at 0 and false. For example, 1 to 5 at speed 2 gives 4 / 2 = 2.0.
PlanSegment gap(double s, double e, double speed, bool muted) {
    return {std::nullopt, s, e, (e - s) / speed, true, muted, false, false};
}

// Speech as long as the text says: "长" 2.0 s, anything else 0.8 s.
std::string speech_for(const std::string& text) {
    // Function-local statics build each MP3 once, on first use, even when several build threads
    // call this at the same time.
    static const std::string long_mp3 = test::read_file(test::make_tone(test::scratch_dir() / "f" / "l.mp3", 2.0, 440, 24000));
    static const std::string short_mp3 = test::read_file(test::make_tone(test::scratch_dir() / "f" / "s.mp3", 0.8, 440, 24000));
    return text.find("长") != std::string::npos ? long_mp3 : short_mp3;
}

// Each test gets an 8 s mono 48 kHz source video and a speech service that answers through
// speech_for.
struct AiSegment : ::testing::Test {
    fs::path video = test::scratch_dir() / "src" / "talk.mp4";
    test::FakeVoice voice{speech_for};

    void SetUp() override {
        test::make_test_video(video, test::VideoSpec{.seconds = 8.0, .sample_rate = 48000, .channels = 1});
    }
    // Builds a render context for the source video and voice-1 under scratch/tmp, throwing with
    // the error text on failure so callers need not check. burn turns on burnt-in subtitles.
    RenderContext context(bool burn = false) {
        auto temp = test::scratch_dir() / "tmp";
        fs::create_directories(temp);
        auto ctx = prepare_render_context(video, "voice-1", temp, voice.config(), SubStyle{}, VoiceSource::CustomApi,
                                          burn, false);
        if (!ctx) throw std::runtime_error(app_error_text(ctx.error()));
        return *ctx;
    }
};

// The clip is laid out like every piece (AAC at 44.1 kHz stereo, the picture
// covering the sound) and lasts about `seconds`.
void expect_welded(const SegmentClip& clip, double seconds, double tolerance = 0.045) {
    auto facts = test::probe_media(clip.path);
    auto picture = facts.first("video");
    auto sound = facts.first("audio");
    ASSERT_TRUE(picture && sound) << clip.path;
    EXPECT_EQ(sound->codec, "aac");
    EXPECT_EQ(sound->sample_rate, 44100);
    EXPECT_EQ(sound->channels, 2);
    EXPECT_NEAR(picture->duration, sound->duration, 0.041) << clip.path;
    // The length stored in the file must equal clip.dur exactly, while clip.dur only needs to be
    // within tolerance of the expected seconds.
    EXPECT_EQ(ffmpeg::read_piece_length(clip.path).value_or(-1), clip.dur);
    EXPECT_NEAR(clip.dur, seconds, tolerance) << clip.path;
}

}  // namespace

TEST(AiPieces, KeysNameEverythingThatShapesTheClip) {
    RenderContext ctx;
    ctx.video_md5 = "m";
    ctx.style_fp = "abcd1234";
    ctx.voice_id = "v";
    ctx.voice_source = VoiceSource::CustomApi;
    ctx.burn_subs = true;
    ctx.denoise_output = true;
    const std::string spoken = tts::voice_cache_key(VoiceSource::CustomApi, "v", ctx.config, "你好。");
    // Keys name the video md5, start and end in shortest form (5, 12.5), a sound part and the mute
    // flags. Then comes dn1 when the source sound is kept, adn1 when a muted sentence is spoken,
    // and v2. The sound part is gap_ with the played length (4 s at speed 2 is 2.000), noai_ with
    // the span (0.01 s is raised to 0.040), or the speech key. Sentences with visible text add the
    // burn flag and style fingerprint. The hidden one reads bfalse, and a blank one keys like a
    // gap.
    struct Case {
        PlanSegment entry;
        std::string key;
        bool spoken;
    } const cases[] = {
        {gap(1.0, 5.0, 2.0, false), "m|1|5|gap_2.000|mfalseafalse|dn1|v2", false},
        {gap(1.0, 5.0, 1.0, true), "m|1|5|gap_4.000|mtrueafalse|v2", false},
        {sentence("你好。", 10.0, 12.5, false, true), "m|10|12.5|noai_2.500|mfalseatrue|dn1|v2|btrue|stabcd1234", false},
        {sentence("你好。", 10.0, 10.01, false, true), "m|10|10.01|noai_0.040|mfalseatrue|dn1|v2|btrue|stabcd1234", false},
        {sentence("你好。", 10.0, 12.5, true, false, true), "m|10|12.5|" + spoken + "|mtrueafalse|adn1|v2|bfalse|stabcd1234",
         true},
        {sentence(" ", 0.25, 1.0), "m|0.25|1|noai_0.750|mfalseafalse|dn1|v2", false},
    };
    for (const auto& c : cases) {
        auto p = plan_ai_piece(ctx, c.entry, 3);
        EXPECT_EQ(p.clip_key, c.key);
        // The weld file is named by the md5 of the whole key, so any change to the key yields a
        // different file.
        EXPECT_EQ(p.weld_name, "weld_" + md5_hex(c.key) + ".mov");
        EXPECT_EQ(p.spoken, c.spoken) << c.key;
    }
    // Burning off gives sentences new clips but keeps their speech.
    ctx.burn_subs = false;
    // With burning off the clip key changes but the speech key does not, so the already
    // synthesized audio is reused.
    auto off = plan_ai_piece(ctx, sentence("你好。", 10.0, 12.5, true), 0);
    EXPECT_EQ(off.speech_key, spoken);
    EXPECT_NE(off.clip_key.find("|bfalse|"), std::string::npos);
    EXPECT_FALSE(off.burn);
}

TEST_F(AiSegment, SpeechIsSynthesizedOnceAndTheClipIsCachedUnderItsKey) {
    auto ctx = context(true);
    auto entry = sentence("长句。", 1.0, 2.0, true);
    auto piece = plan_ai_piece(ctx, entry, 0);
    auto plain = ctx.speech_dir / ("tts_" + piece.speech_key + ".mp3");
    // One speech key can have two files, the plain MP3 and a denoised copy ending in _dn.
    auto denoised = ctx.speech_dir / ("tts_" + piece.speech_key + "_dn.mp3");

    auto first = build_ai_segment(ctx, entry, 0);
    ASSERT_TRUE(first && *first) << (first ? "nothing" : app_error_text(first.error()));
    EXPECT_EQ((*first)->path, ctx.pieces_dir / piece.weld_name);
    expect_welded(**first, 2.0);  // muted: as long as its speech, the picture slowed down to fit
    EXPECT_FALSE((*first)->cache_hit);
    EXPECT_FALSE((*first)->tts_reused);
    EXPECT_EQ((*first)->audio, plain);  // chosen before the denoised one existed
    // The denoised copy is written during the first build even though that clip used the plain
    // file. The next build picks the denoised one.
    EXPECT_TRUE(fs::exists(denoised));
    // This stays the only request of the test: neither the cache hit nor the rebuild asks the
    // service again.
    EXPECT_EQ(voice.requests(), 1u);
    // The subtitle is burnt in.
    EXPECT_GT(test::pixels_differing(test::grey_frame((*first)->path, 1.0), test::grey_frame(video, 1.5)), 300u);

    auto again = build_ai_segment(ctx, entry, 0);
    ASSERT_TRUE(again && *again);
    EXPECT_TRUE((*again)->cache_hit);
    EXPECT_EQ((*again)->audio, denoised);
    EXPECT_DOUBLE_EQ((*again)->dur, (*first)->dur);

    // A clip cut short is built again, from the cached speech.
    test::write_file((*first)->path, "");
    // An empty file at the clip path is not taken as a hit. The clip is welded again, with its
    // speech taken from the cache.
    auto rebuilt = build_ai_segment(ctx, entry, 0);
    ASSERT_TRUE(rebuilt && *rebuilt);
    EXPECT_FALSE((*rebuilt)->cache_hit);
    EXPECT_TRUE((*rebuilt)->tts_reused);
    expect_welded(**rebuilt, 2.0);
    EXPECT_EQ(voice.requests(), 1u);
}

TEST_F(AiSegment, LengthsFollowTheSoundAndTheMix) {
    auto ctx = context();
    // Muted sentences last as long as their speech (0.8 s), while unmuted ones keep their span
    // (2.5 - 0.5 = 2.0 s). A muted gap lasts its span over its speed (4 / 2 = 2.0 s), an unmuted
    // gap its full 4 s, and an ai_muted sentence is silence over its 1.5 s span.
    struct Case {
        const char* name;
        PlanSegment entry;
        double seconds;
    } const cases[] = {
        // Not muted: the source's sound runs on under speech shorter than the span.
        {"short speech over a long span", sentence("短句。", 0.5, 2.5), 2.0},
        {"muted short speech", sentence("短句。", 0.5, 2.5, true), 0.8},
        {"muted gap at double speed", gap(3.0, 7.0, 2.0, true), 2.0},
        {"gap with its own sound keeps its span", gap(3.0, 7.0, 2.0, false), 4.0},
        {"no synthesized voice: silence as long as the span", sentence("静音句。", 2.5, 4.0, true, true), 1.5},
    };
    std::size_t i = 0;
    for (const auto& c : cases) {
        auto clip = build_ai_segment(ctx, c.entry, i++);
        ASSERT_TRUE(clip && *clip) << c.name << ": " << (clip ? "nothing" : app_error_text(clip.error()));
        SCOPED_TRACE(c.name);
        expect_welded(**clip, c.seconds);
    }
    EXPECT_EQ(voice.requests(), 1u);  // one sentence, spoken twice; the silent one asks for nothing
    EXPECT_EQ(voice.asked("静音句。"), 0u);

    // A 0.01 s span yields no clip: the call succeeds with an empty optional rather than an error.
    auto tiny = build_ai_segment(ctx, sentence("短句。", 5.0, 5.01), 9);
    ASSERT_TRUE(tiny);
    EXPECT_FALSE(*tiny);
}

TEST_F(AiSegment, PiecesBuiltAtOnceSpeakTheSameSentenceFromOneSynthesis) {
    auto ctx = context();
    std::vector<SegmentResult> results(4, std::optional<SegmentClip>());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = build_ai_segment(ctx, sentence("同一句。", 1.0 * i, 1.0 * i + 0.8), i); });
    for (auto& t : threads) t.join();
    std::size_t reused = 0;
    for (const auto& r : results) {
        ASSERT_TRUE(r && *r);
        reused += (*r)->tts_reused;
    }
    EXPECT_EQ(voice.asked("同一句。"), 1u);
    // One build synthesized the speech, and the other three reused it instead of asking again.
    EXPECT_EQ(reused, 3u);
}

TEST_F(AiSegment, ARefusedSynthesisFailsThePieceAndLeavesNoFile) {
    auto ctx = context();
    // Text containing 失败 makes the speech service answer with status_code 1020, which must appear
    // in the Tts error.
    auto r = build_ai_segment(ctx, sentence("失败句。", 1.0, 2.0), 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), AppError::Kind::Tts);
    EXPECT_NE(r.error().text().find("1020"), std::string::npos) << r.error().text();
    // Neither a speech file nor a partly written clip remains after the failure.
    EXPECT_TRUE(fs::is_empty(ctx.speech_dir));
    EXPECT_TRUE(fs::is_empty(ctx.pieces_dir));
}

TEST_F(AiSegment, APlanIsBuiltAtOnceEachSentenceSpokenOnce) {
    auto ctx = context();
    // Indexes 0 and 2 speak the same text, 1 is a gap with its own sound, 3 is refused by the
    // service and 4 is hidden.
    std::vector<PlanSegment> plan = {sentence("甲。", 0.5, 1.5), gap(1.5, 2.0, 1.0, false), sentence("甲。", 2.0, 3.0),
                                     sentence("失败。", 3.0, 4.0), sentence("乙。", 4.0, 5.0, false, false, true)};
    std::vector<std::size_t> ready;
    // The callback fires for each clip that succeeds, not in plan order, so the indexes are sorted
    // before comparing. The failed index 3 never reaches it.
    auto results = build_ai_segments(ctx, plan, 2, cores_budget(2), [&](std::size_t i, const SegmentClip&) { ready.push_back(i); });
    ASSERT_EQ(results.size(), plan.size());
    for (std::size_t i : {0u, 1u, 2u, 4u}) ASSERT_TRUE(results[i] && *results[i]) << i;
    ASSERT_FALSE(results[3]);
    EXPECT_EQ(results[3].error().kind(), AppError::Kind::Tts);
    EXPECT_EQ(voice.asked("甲。"), 1u);
    EXPECT_FALSE((*results[0])->tts_reused);
    EXPECT_TRUE((*results[2])->tts_reused);
    EXPECT_EQ((*results[0])->audio, (*results[2])->audio);
    EXPECT_FALSE((*results[1])->audio);
    std::sort(ready.begin(), ready.end());
    EXPECT_EQ(ready, (std::vector<std::size_t>{0, 1, 2, 4}));
    // The same clips as one piece at a time.
    auto alone = build_ai_segment(ctx, plan[4], 4);
    ASSERT_TRUE(alone && *alone);
    EXPECT_TRUE((*alone)->cache_hit);
    EXPECT_EQ((*alone)->path, (*results[4])->path);

    // A second pass finds every clip; a cancel before it stops everything.
    auto cached = build_ai_segments(ctx, plan, 2, cores_budget(2), nullptr);
    for (std::size_t i : {0u, 1u, 2u, 4u}) EXPECT_TRUE(cached[i] && *cached[i] && (*cached[i])->cache_hit) << i;
    // After cancel_job, every entry of the next run fails as cancelled without asking the service.
    // clear_job_flags resets the flag so later runs are unaffected.
    cancel_job();
    auto cancelled = build_ai_segments(ctx, plan, 2, cores_budget(2), nullptr);
    clear_job_flags();
    for (const auto& r : cancelled) EXPECT_TRUE(!r && r.error().is_cancelled());
    EXPECT_EQ(voice.asked("甲。"), 1u);
}
