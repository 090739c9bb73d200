/*
 * Checks the JSON text form of the application configuration and the readers that work on
 * already-parsed values. The pretty writer's output for the defaults must match a golden file byte
 * for byte. The compact writer must emit no white space, and both writers must round-trip every
 * field without changing a byte. parse_app_config must read empty, array and unknown-member inputs
 * as defaults, and it must refuse malformed text with a Json-kind error that carries a line and
 * column. The *_from_value readers accept the same shapes, but the last duplicate key wins and
 * their error texts carry no position.
 */
#include <gtest/gtest.h>

#include <string>

#include "config_store/config_json.hpp"
#include "support/scratch.hpp"

using namespace zn;

namespace {

// ZNTK_TEST_DATA_DIR is a compile-time folder. Any change in the writer's indentation, member
// order or number format breaks the exact comparison below.
std::string golden() { return test::read_file(std::filesystem::path(ZNTK_TEST_DATA_DIR) / "default-app-config.json"); }

// A `subtitle` member with the given body.
std::string subtitle(const std::string& body) { return R"({"subtitle":{)" + body + "}}"; }
// These are the eight subtitle members that must be present. Their values equal default_sub_style,
// so subtitle(sub8) reads back as the default style, and the style members left out here fall back
// to their defaults.
const std::string sub8 =
    R"("font_size":48,"bg_enabled":false,"bg_color":"#000000","bg_opacity":0.5,"text_color":"#FFFF00",)"
    R"("outline_enabled":true,"outline_color":"#000000","outline_width":2)";

}  // namespace

TEST(ConfigJson, DefaultPrettyTextIsTheGoldenFile) {
    // The pretty writer run on the defaults must reproduce the golden file exactly.
    EXPECT_EQ(app_config_to_pretty_json(default_app_config()), golden());
}

TEST(ConfigJson, CompactTextHasNoWhiteSpaceOutsideStrings) {
    auto text = app_config_to_json(default_app_config());
    // The search covers the whole text, so no default string value may contain a space, tab or
    // newline either.
    EXPECT_EQ(text.find_first_of(" \t\n"), std::string::npos);
    // The first 47 bytes show that version is written first and whisper second, with model_size as
    // whisper's first member. The writer keeps a fixed member order, not an alphabetical one.
    EXPECT_EQ(text.substr(0, 47), R"({"version":1,"whisper":{"model_size":"large-v3")");
}

TEST(ConfigJson, EmptyFormsReadAsDefaults) {
    // Each text reads as the defaults. An empty array is the positional form with no elements.
    // Member names are case-sensitive, so "Version" is unknown and skipped. Unknown members may
    // nest freely and may repeat. Empty voices, denoise, semantic and tools objects take the
    // defaults of every member.
    for (const char* text : {"{}", "[]", " {}\n", "{\"Version\": 7}", R"({"extra":[{"a":[1,{"b":null}]},"x"]})", R"({"x":1,"x":{}})",
                             R"({"voices":{},"denoise":{},"semantic":{},"tools":{}})"})
        EXPECT_EQ(parse_app_config(text).value(), default_app_config()) << text;
}

TEST(ConfigJson, AcceptedValues) {
    // In the array form the first element is version. Any later fields left out, such as
    // gap_threshold, keep their defaults (1.0).
    auto cfg = parse_app_config("[2]").value();
    EXPECT_EQ(cfg.version, 2u);
    EXPECT_EQ(cfg.gap_threshold, 1.0);

    cfg = parse_app_config(subtitle(sub8)).value();
    EXPECT_EQ(cfg.subtitle, default_sub_style());

    // A null custom_api_base reads as an empty optional. The edge parameters are floating point,
    // while the aliyun ones are whole numbers that may be negative.
    cfg = parse_app_config(R"({"custom_api_base":null,"edge":{"speed":1,"pitch":-3,"volume":0.25},
                               "aliyun":{"speed":-20,"pitch":0,"volume":100}})").value();
    EXPECT_FALSE(cfg.custom_api_base);
    EXPECT_EQ(cfg.edge.speed, 1.0);
    EXPECT_EQ(cfg.edge.pitch, -3.0);
    EXPECT_EQ(cfg.aliyun.speed, -20);

    // An empty string is not null: the optional stays engaged and holds "".
    EXPECT_EQ(parse_app_config(R"({"custom_api_base":""})").value().custom_api_base, std::optional<std::string>(""));
    // A VoiceMode variant is given as an object whose one key names the variant, with null as its
    // value.
    EXPECT_EQ(parse_app_config(R"({"voices":{"mode":{"original":null}}})").value().voices.mode, VoiceMode::Original);
    // whisper may also be a three-element array, read by position.
    EXPECT_EQ(parse_app_config(R"({"whisper":["small","cpu","int8"]})").value().whisper.model_size, ModelSize::Small);
    EXPECT_EQ(parse_app_config(R"({"recent_files":["a","\u4e2d\ud83d\ude00"]})").value().recent_files[1],
              "中\xF0\x9F\x98\x80");
    // A value too small for a double underflows to 0.0 and is accepted. Overflow (1e400 below) is
    // refused.
    EXPECT_EQ(parse_app_config(R"({"gap_threshold":1e-400})").value().gap_threshold, 0.0);
}

TEST(ConfigJson, RefusedTexts) {
    struct Case { std::string text; const char* msg; };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {" \n\t ", "EOF while parsing a value at line 2 column 3"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{}{}", "trailing characters at line 1 column 3"},
        {"5", "invalid type: integer `5`, expected struct AppConfig at line 1 column 1"},
        {"{\n  \"version\": 1,\n  \"version\": 1\n}", "duplicate field `version` at line 3 column 3"},
        {subtitle(sub8 + R"(,"outline_width":2)"), "duplicate field `outline_width`"},
        {R"({"extra":[1,{"a":}]})", "expected value at line 1 column 18"},
        {R"({"extra":[1,]})", "trailing comma at line 1 column 13"},
        {R"({"version":1,})", "trailing comma at line 1 column 14"},
        {R"({"extra":tru})", "expected ident"},
        {R"({"extra" 1})", "expected `:`"},
        {R"({1:2})", "key must be a string"},
        {R"({"a":1 "b":2})", "expected `,` or `}`"},
        {R"({"a":"x)", "EOF while parsing a string"},
        {"{\"a\":\"\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string"},
        {R"({"a":"\x"})", "invalid escape"},
        {R"({"a":"\ud800"})", "lone leading surrogate in hex escape"},
        {R"({"a":01})", "invalid number"},
        {R"({"a":1.})", "invalid number"},
        {R"({"a":-})", "invalid number"},
        {R"({"gap_threshold":1e400})", "number out of range"},
        {R"({"gap_threshold":1e99999999999999999999})", "number out of range at line 1 column 18"},
        {"{\"version\":1", "EOF while parsing an object"},
        {"{\"extra\":" + std::string(200, '[') + std::string(200, ']') + "}", "recursion limit exceeded"},
        {subtitle(""), "missing field `font_size` at line 1 column 14"},
        {R"({"volcano":{"app_id":"","resource_id":"","instance":"","model":"","emotion":"","emotion_scale":1,
           "speech_rate":1,"loudness_rate":1,"pitch":1}})", "missing field `context_text`"},
        {R"({"edge":{"speed":1,"pitch":0}})", "missing field `volume`"},
        {R"({"aliyun":{"speed":1,"pitch":0}})", "missing field `volume`"},
        {R"({"whisper":["small","auto"]})", "invalid length 2, expected struct WhisperConfig with 3 elements"},
        {R"({"whisper":["small","auto","auto",1]})", "invalid length 4, expected struct WhisperConfig with 3 elements"},
        {R"({"whisper":null})", "invalid type: null, expected struct WhisperConfig"},
        {subtitle(R"("font_size":48.0)"), "invalid type: floating point `48.0`, expected u32"},
        {subtitle(R"("font_size":4.8e1)"), "invalid type: floating point `48.0`, expected u32"},
        {subtitle(R"("font_size":-1)"), "invalid value: integer `-1`, expected u32"},
        {R"({"version":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"aliyun":{"speed":50.5}})", "invalid type: floating point `50.5`, expected i32"},
        {R"({"aliyun":{"speed":-2147483649}})", "invalid value: integer `-2147483649`, expected i32"},
        {R"({"asr_provider":null})", "invalid type: null, expected a string"},
        {R"({"custom_api_base":5})", "invalid type: integer `5`, expected a string or null"},
        {R"({"burn_subs":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"burn_subs":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"gap_threshold":"1"})", "invalid type: string \"1\", expected f64"},
        {R"({"recent_files":null})", "invalid type: null, expected a sequence"},
        {R"({"recent_files":{}})", "invalid type: map, expected a sequence"},
        {R"({"whisper":{"model_size":"large"}})", "unknown variant `large`, expected one of `small`, `medium`, `large-v3`"},
        {R"({"whisper":{"model_size":"Large-v3"}})", "unknown variant `Large-v3`"},
        {R"({"voices":{"mode":{"clone":1}}})", "invalid type: integer `1`, expected null"},
        {R"({"voices":{"mode":{}}})", "invalid length 0, expected map with a single key"},
        {R"({"voices":{"mode":{"clone":null,"original":null}}})", "invalid length 2, expected map with a single key"},
        {R"({"voices":{"mode":1}})", "invalid type: integer `1`, expected enum VoiceMode"},
        {R"({"voices":{"custom_voices":[{"id":"a","name":"b"}]}})", "missing field `source`"},
    };
    for (const auto& c : cases) {
        auto r = parse_app_config(c.text);
        // Every case must fail, and the loop stops at the first one that does not.
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().kind(), AppError::Kind::Json);
        EXPECT_NE(r.error().text().find(c.msg), std::string::npos) << c.text << "\n  got: " << r.error().text();
        // Every error text carries a position, including those whose expected substring omits one.
        EXPECT_NE(r.error().text().find(" at line "), std::string::npos) << r.error().text();
    }
}

// The record mixes cases a writer can get wrong: quotes, backslashes and tabs in a name, non-ASCII
// text, a newline in a path, negative zeros, a tiny and a huge double, and a preview_path that is
// null in one voice and "" in another.
TEST(ConfigJson, RoundTripsKeepTheBytes) {
    AppConfig cfg;
    cfg.version = 3;
    cfg.whisper.model_size = ModelSize::Medium;
    cfg.voices.mode = VoiceMode::Recording;
    cfg.voices.source = VoiceSource::CustomApi;
    cfg.voices.edge_voice = "zh-CN-XiaoxiaoNeural";
    cfg.voices.edge_cache = {{"v1", "晓晓", VoiceSource::EdgeTts, false, std::nullopt}};
    cfg.voices.custom_voices = {{"c1", "q\"b\\t\tz", VoiceSource::Minimax, true, "/p/a.mp3"},
                                {"c2", "", VoiceSource::Recording, false, ""}};
    cfg.subtitle.bg_opacity = 0.1;
    cfg.subtitle.line_offset = -0.0;
    cfg.gap_threshold = 1e-7;
    cfg.recent_files = {"/视频/a.mp4", "b\nc"};
    cfg.aliyun.pitch = -20;
    cfg.edge.pitch = -0.0;
    cfg.volcano.loudness_rate = 1.5e16;
    cfg.custom_api_base = "";
    cfg.asr_provider = "volcano";
    cfg.tools.ffmpeg = "/usr/bin/ffmpeg";

    auto pretty = app_config_to_pretty_json(cfg);
    auto back = parse_app_config(pretty).value();
    // The parsed record must equal the original field for field.
    EXPECT_EQ(back, cfg);
    // Writing the parsed record again must give the same bytes, so parsing loses nothing the
    // writer emits.
    EXPECT_EQ(app_config_to_pretty_json(back), pretty);
    auto compact = app_config_to_json(cfg);
    EXPECT_EQ(app_config_to_json(parse_app_config(compact).value()), compact);

    EXPECT_NE(pretty.find(R"("name": "q\"b\\t\tz")"), std::string::npos);
    EXPECT_NE(pretty.find(R"("name": "晓晓")"), std::string::npos);
    EXPECT_NE(pretty.find("\"pitch\": -20,"), std::string::npos);
    // A double keeps its sign and its fraction: negative zero is written "-0.0", while the integer
    // aliyun pitch above is written "-20" with no fraction.
    EXPECT_NE(pretty.find("\"line_offset\": -0.0\n"), std::string::npos);
    // A large double is written with an explicit exponent sign, as "1.5e+16".
    EXPECT_NE(pretty.find("\"loudness_rate\": 1.5e+16,"), std::string::npos);
    // The pretty form indents two spaces per level, so edge_cache, two levels deep, starts at four
    // spaces.
    EXPECT_NE(pretty.find("    \"edge_cache\": [\n      {\n        \"id\": \"v1\",\n"), std::string::npos);
    // An empty optional is written as null, and the last member of an object has no trailing
    // comma.
    EXPECT_NE(pretty.find("        \"preview_path\": null\n      }\n    ],\n"), std::string::npos);
}

// The piece writers must produce exactly the bytes the whole compact writer places at that spot,
// so their output can be spliced into a full record.
TEST(ConfigJson, PiecesMatchTheirPlaceInTheWhole) {
    AppConfig cfg;
    cfg.subtitle.font_size = 36;
    cfg.voices.custom_voices = {{"c1", "n", VoiceSource::Aliyun, false, std::nullopt}};
    auto whole = app_config_to_json(cfg);
    auto style = write_sub_style_json(cfg.subtitle);
    EXPECT_EQ(style.substr(0, 14), R"({"font_size":3)");
    // subtitle is followed by another member, hence the comma. custom_voices is the last member of
    // voices, hence the closing brace at 176.
    EXPECT_NE(whole.find("\"subtitle\":" + style + ","), std::string::npos);
    auto voices = write_voice_list_json(cfg.voices.custom_voices);
    EXPECT_EQ(voices, R"([{"id":"c1","name":"n","source":"aliyun","is_english":false,"preview_path":null}])");
    EXPECT_NE(whole.find("\"custom_voices\":" + voices + "}"), std::string::npos);
    // An empty voice list is written as "[]".
    EXPECT_EQ(write_voice_list_json({}), "[]");
}

// These readers take an nlohmann::json value. Its parser has already kept only the last of two
// equal keys, so the duplicate gap_threshold reads as 2.5 instead of being refused as in the text
// reader.
TEST(ConfigFromValue, ReadsLikeTheTextReaderWithLastKeyWinning) {
    using nlohmann::json;
    EXPECT_EQ(app_config_from_value(json::object()).value(), default_app_config());
    EXPECT_EQ(app_config_from_value(json::parse(R"({"gap_threshold":1.5,"gap_threshold":2.5})")).value().gap_threshold,
              2.5);
    EXPECT_EQ(aliyun_params_from_value(json::parse(R"({"speed":50,"pitch":1,"volume":2})")).value().speed, 50);
    EXPECT_EQ(sub_style_from_value(json::parse("{" + sub8 + "}")).value(), default_sub_style());
    EXPECT_EQ(voices_config_from_value(json::object()).value(), default_voices_config());
    // The positional whisper form is accepted here too.
    EXPECT_EQ(whisper_config_from_value(json::parse(R"(["small","a","b"])")).value().model_size, ModelSize::Small);

    struct Case { std::string text; std::string msg; };
    const Case cases[] = {
        {R"({"aliyun":{"speed":3000000000,"pitch":1,"volume":2}})", "invalid value: integer `3000000000`, expected i32"},
        {R"({"aliyun":{"speed":50.0,"pitch":1,"volume":2}})", "invalid type: floating point `50.0`, expected i32"},
        {R"({"subtitle":{"bg_enabled":true}})", "missing field `font_size`"},
        // Members are visited in byte order; a missing field is reported after the members.
        {R"({"whisper":null,"aliyun":null})", "invalid type: null, expected struct AliyunParams"},
        {R"({"subtitle":{"bg_color":5}})", "invalid type: integer `5`, expected a string"},
        {R"({"voices":{"source":"edge"}})",
         "unknown variant `edge`, expected one of `minimax`, `aliyun`, `volcano`, `edge_tts`, `custom_api`, `recording`"},
    };
    for (const auto& c : cases) {
        // Each case must fail, and its whole error text must equal msg.
        auto r = app_config_from_value(json::parse(c.text));
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().text(), c.msg);  // no position for a parsed value
    }
}
