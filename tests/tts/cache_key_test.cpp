/*
 * Pins the cache key text and its digest for every voice source. It checks that only the chosen
 * source's own settings move the key, and how quoted_text escapes strings. The key text joins the
 * source name, the voice, the source's settings written as Name { field: value }, and the text,
 * separated by "|". CustomApi also adds its base as None or Some("..."). Because cached clips are
 * named by the digest, each case checks both the text and the digest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tts/cache_key.hpp"

using namespace zn;
using namespace zn::tts;

namespace {

// CustomApi keys reuse this record, so a change to the MiniMax settings also moves their key.
const std::string kDefaultMinimax = R"(MinimaxParams { model: "speech-2.8-hd", speed: 1.0, vol: 1.0, pitch: 0.0 })";

}  // namespace

// The key names cached clips on disk: its text and digest must never drift.
TEST(VoiceCacheKey, GoldenDigests) {
    AppConfig defaults;
    AppConfig with_base;
    with_base.custom_api_base = "https://tts.example.com/";
    AppConfig odd_minimax;
    // A model string full of quotes, backslashes, control characters, a no-break space, an
    // accented letter and an apostrophe, with numbers large and small enough to be written with
    // exponents.
    odd_minimax.minimax = {"a\"b\\c\td\r\n" + std::string(1, '\0') + "\x1b\u00a0\u00e9'", 1e16, 1e-5, -3.0};
    AppConfig odd_volcano;
    // Mixes empty strings with very small, very large and negative numbers. 0.0001 stays in
    // decimal form while 1.5e-7 takes an exponent.
    odd_volcano.volcano = {"app", "", "i", "", "happy", 0.0001, 1.5e-7, -0.5, 12345678.25, "语境"};
    AppConfig odd_edge;
    // NaN, infinity and negative zero are written as NaN, inf and -0.0.
    odd_edge.edge = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -0.0};

    struct Case {
        VoiceSource source;
        std::string voice;
        // Held by reference; the configs above outlive the array.
        const AppConfig& cfg;
        std::string text;
        std::string key_text;
        std::string digest;
    } cases[] = {
        {VoiceSource::Minimax, "English_radiant_girl", defaults, "你好，世界",
         "Minimax|English_radiant_girl|" + kDefaultMinimax + "|你好，世界", "8c7606ff8d5564145e9c8f778c19750a"},
        {VoiceSource::Aliyun, "longxiaochun_v3", defaults, "你好，世界",
         "Aliyun|longxiaochun_v3|AliyunParams { speed: 50, pitch: 50, volume: 50 }|你好，世界",
         "3f63738896c17b1b91cd33f1a654d805"},
        {VoiceSource::Volcano, "zh_female_vv_uranus_bigtts", defaults, "你好，世界",
         R"(Volcano|zh_female_vv_uranus_bigtts|VolcanoParams { app_id: "", resource_id: "seed-tts-2.0", instance: "", model: "seed-tts-2.0-standard", emotion: "", emotion_scale: 1.0, speech_rate: 1.0, loudness_rate: 1.0, pitch: 1.0, context_text: "" }|你好，世界)",
         "c54786012a90ed00a0925330d0418d4a"},
        {VoiceSource::EdgeTts, "zh-CN-XiaoxiaoNeural", defaults, "你好，世界",
         "EdgeTts|zh-CN-XiaoxiaoNeural|EdgeParams { speed: 1.0, pitch: 0.0, volume: 0.0 }|你好，世界",
         "5855e313b4ff05b595cadb4492c6c670"},
        {VoiceSource::CustomApi, "my-voice", defaults, "你好，世界",
         "CustomApi|my-voice|" + kDefaultMinimax + "|None|你好，世界", "56d1c87fe1f4ca4d010746e71987d842"},
        {VoiceSource::CustomApi, "my-voice", with_base, "你好，世界",
         "CustomApi|my-voice|" + kDefaultMinimax + R"(|Some("https://tts.example.com/")|你好，世界)",
         "7644f6140919d5612989c5ab3c00ca8c"},
        // Still computed, although synthesizing it fails.
        {VoiceSource::Recording, "rec", defaults, "你好，世界", "Recording|rec||你好，世界",
         "7fd8684d688985d06bdbd99e1e58dad6"},
        // Quoting and number layout.
        {VoiceSource::Minimax, "v", odd_minimax, "t",
         R"(Minimax|v|MinimaxParams { model: "a\"b\\c\td\r\n\0\u{1b}\u{a0})"
         "\u00e9"
         R"('", speed: 1e16, vol: 1e-5, pitch: -3.0 }|t)",
         "8733cf0d8a0695141eecc0f22f6489a3"},
        {VoiceSource::Volcano, "S_x", odd_volcano, "t",
         R"(Volcano|S_x|VolcanoParams { app_id: "app", resource_id: "", instance: "i", model: "", emotion: "happy", emotion_scale: 0.0001, speech_rate: 1.5e-7, loudness_rate: -0.5, pitch: 12345678.25, context_text: "语境" }|t)",
         "b683c7f39b67a56ae2b3207729af71b2"},
        {VoiceSource::EdgeTts, "v", odd_edge, "t", "EdgeTts|v|EdgeParams { speed: NaN, pitch: inf, volume: -0.0 }|t",
         "650fc6430be372051ecbd01a8865bf96"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(voice_cache_key_text(c.source, c.voice, c.cfg, c.text), c.key_text);
        // The key text is streamed so that a digest mismatch shows which input produced it.
        EXPECT_EQ(voice_cache_key(c.source, c.voice, c.cfg, c.text), c.digest) << c.key_text;
    }
}

TEST(VoiceCacheKey, OnlyTheSelectedProvidersParametersCount) {
    using Change = std::function<void(AppConfig&)>;
    // For each source, changes to fields of the records its key reads. For CustomApi, setting the
    // base to "" still differs from an unset base.
    const std::vector<std::pair<VoiceSource, std::vector<Change>>> own = {
        {VoiceSource::Minimax,
         {[](AppConfig& c) { c.minimax.model = "speech-02"; }, [](AppConfig& c) { c.minimax.speed = 1.1; },
          [](AppConfig& c) { c.minimax.vol = 2.0; }, [](AppConfig& c) { c.minimax.pitch = 1.0; }}},
        {VoiceSource::Aliyun,
         {[](AppConfig& c) { c.aliyun.speed = 51; }, [](AppConfig& c) { c.aliyun.pitch = 49; },
          [](AppConfig& c) { c.aliyun.volume = 0; }}},
        {VoiceSource::Volcano,
         {[](AppConfig& c) { c.volcano.app_id = "a"; }, [](AppConfig& c) { c.volcano.resource_id = "r"; },
          [](AppConfig& c) { c.volcano.instance = "i"; }, [](AppConfig& c) { c.volcano.model = "m"; },
          [](AppConfig& c) { c.volcano.emotion = "e"; }, [](AppConfig& c) { c.volcano.emotion_scale = 2.0; },
          [](AppConfig& c) { c.volcano.speech_rate = 2.0; }, [](AppConfig& c) { c.volcano.loudness_rate = 2.0; },
          [](AppConfig& c) { c.volcano.pitch = 2.0; }, [](AppConfig& c) { c.volcano.context_text = "c"; }}},
        {VoiceSource::EdgeTts,
         {[](AppConfig& c) { c.edge.speed = 1.5; }, [](AppConfig& c) { c.edge.pitch = 1.0; },
          [](AppConfig& c) { c.edge.volume = 1.0; }}},
        {VoiceSource::CustomApi,
         {[](AppConfig& c) { c.minimax.speed = 1.1; }, [](AppConfig& c) { c.custom_api_base = ""; }}},
    };
    // One change per settings record, plus gap_threshold, which belongs to no source's key.
    const std::vector<Change> every_record = {
        [](AppConfig& c) { c.minimax.speed = 1.1; }, [](AppConfig& c) { c.aliyun.speed = 51; },
        [](AppConfig& c) { c.volcano.model = "m"; }, [](AppConfig& c) { c.edge.speed = 1.5; },
        [](AppConfig& c) { c.custom_api_base = "x"; }, [](AppConfig& c) { c.gap_threshold = 2.0; },
    };
    for (const auto& [source, changes] : own) {
        // The key from default settings, used as the base for each source.
        const std::string base = voice_cache_key(source, "v", AppConfig{}, "t");
        for (std::size_t i = 0; i < changes.size(); ++i) {
            AppConfig cfg;
            changes[i](cfg);
            EXPECT_NE(voice_cache_key(source, "v", cfg, "t"), base) << voice_source_name(source) << " change " << i;
        }
        // Counts how many of the one-record changes move this source's key.
        std::size_t changed = 0;
        for (const auto& change : every_record) {
            AppConfig cfg;
            change(cfg);
            changed += voice_cache_key(source, "v", cfg, "t") != base;
        }
        // Exactly the changes of its own record(s) move the key.
        std::size_t expected = source == VoiceSource::CustomApi ? 2 : 1;
        // Each source responds to its own record only, so the count is 1. For CustomApi it is 2:
        // the MiniMax speed and its base.
        EXPECT_EQ(changed, expected) << voice_source_name(source);
    }
    // With the same settings text, the source name alone keeps MiniMax and CustomApi keys apart.
    EXPECT_NE(voice_cache_key(VoiceSource::Minimax, "v", AppConfig{}, "t"),
              voice_cache_key(VoiceSource::CustomApi, "v", AppConfig{}, "t"));
}

TEST(VoiceCacheKey, QuotedText) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", R"("")"},
        {"plain 中文 'ok'", R"("plain 中文 'ok'")"},
        {"\x7f\u0085\u00ad\u200b\u2028\u3000\ue000 ", R"("\u{7f}\u{85}\u{ad}\u{200b}\u{2028}\u{3000}\u{e000} ")"},
        {"bad\xff", "\"bad\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_text(c.in), c.out) << c.in;
}
