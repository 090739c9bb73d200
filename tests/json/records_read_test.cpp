#include <gtest/gtest.h>

#include "json/arg_readers.hpp"
#include "json/records_json.hpp"

using namespace zn;
using J = nlohmann::json;

namespace {
std::string msg_of(const AppError& e) { return e.text(); }
}  // namespace

TEST(TimelineArg, FormsAndDefaults) {
    EXPECT_TRUE(parse_timeline_arg(J::array()).value().empty());
    auto rows = parse_timeline_arg(J::parse(R"([
        {"kind":"subtitle","start":0,"end":1.5},
        {"kind":{"gap":null},"start":1.5,"end":3,"text":null,"speed":2,"extra":{"x":1}},
        ["subtitle",3,4,"hi",false,1.5,true,true,true]
    ])")).value();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (TimelineItem{TimelineKind::Subtitle, 0.0, 1.5, std::nullopt, true, 1.0, false, false, false}));
    EXPECT_EQ(rows[1], (TimelineItem{TimelineKind::Gap, 1.5, 3.0, std::nullopt, true, 2.0, false, false, false}));
    EXPECT_EQ(rows[2], (TimelineItem{TimelineKind::Subtitle, 3.0, 4.0, "hi", false, 1.5, true, true, true}));
    EXPECT_EQ(parse_timeline_arg(J::parse(R"([["gap",1,2]])")).value()[0].kind, TimelineKind::Gap);
}

TEST(TimelineArg, Refusals) {
    struct Case { const char* arg; const char* msg; };
    const Case cases[] = {
        {"{}", "invalid type: map, expected a sequence"},
        {"null", "invalid type: null, expected a sequence"},
        {"[5]", "invalid type: integer `5`, expected struct TimelineItem"},
        {R"([["gap",1]])", "invalid length 2, expected struct TimelineItem with 9 elements"},
        {R"([["gap",1,2,null,true,1,false,false,false,0]])", "invalid length 10, expected struct TimelineItem with 9 elements"},
        {R"([{"kind":"Gap","start":1,"end":2}])", "unknown variant `Gap`, expected one of `subtitle`, `gap`"},
        {R"([{"kind":{"gap":null,"subtitle":null},"start":1,"end":2}])", "invalid length 2, expected map with a single key"},
        {R"([{"kind":"gap","start":1}])", "missing field `end`"},
        {R"([{"kind":"gap","start":"1","end":2}])", "invalid type: string \"1\", expected f64"},
        {R"([{"kind":"gap","start":1,"end":2,"enabled":1}])", "invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& c : cases) {
        auto r = parse_timeline_arg(J::parse(c.arg));
        ASSERT_FALSE(r) << c.arg;
        EXPECT_EQ(msg_of(r.error()), c.msg) << c.arg;
    }
}

TEST(SubLinesArg, RequiredTextAndIgnoredExtras) {
    auto lines = parse_sub_lines_arg(J::parse(R"([{"text":"a","start":1,"end":2,"x":0},["b",2,3.5]])")).value();
    EXPECT_EQ(lines, (std::vector<SubLine>{{"a", 1.0, 2.0}, {"b", 2.0, 3.5}}));
    EXPECT_EQ(msg_of(parse_sub_lines_arg(J::parse(R"([{"start":1,"end":2}])")).error()), "missing field `text`");
    EXPECT_EQ(msg_of(parse_sub_lines_arg(J::parse(R"([{"text":null,"start":1,"end":2}])")).error()),
              "invalid type: null, expected a string");
    EXPECT_EQ(msg_of(parse_sub_lines_arg(J::parse(R"([["a",1]])")).error()),
              "invalid length 2, expected struct SubLine with 3 elements");
    EXPECT_EQ(msg_of(parse_sub_lines_arg(J::parse("null")).error()), "invalid type: null, expected a sequence");
}

TEST(VoiceReaders, EnumerationsAndLists) {
    EXPECT_EQ(voice_source_from_value("edge_tts").value(), VoiceSource::EdgeTts);
    EXPECT_EQ(voice_source_from_value(J::parse(R"({"recording":null})")).value(), VoiceSource::Recording);
    EXPECT_EQ(voice_mode_from_value("original").value(), VoiceMode::Original);
    EXPECT_EQ(msg_of(voice_mode_from_value(J::parse(R"({"clone":1})")).error()), "invalid type: integer `1`, expected null");
    EXPECT_EQ(msg_of(voice_mode_from_value(J::object()).error()), "invalid length 0, expected map with a single key");
    EXPECT_EQ(msg_of(voice_source_from_value(true).error()), "invalid type: boolean `true`, expected enum VoiceSource");
    EXPECT_EQ(msg_of(voice_source_from_value("Edge_tts").error()),
              "unknown variant `Edge_tts`, expected one of `minimax`, `aliyun`, `volcano`, `edge_tts`, `custom_api`, `recording`");

    auto voices = voice_list_from_value(J::parse(R"([{"id":"a","name":"A","source":"aliyun"},["b","B","minimax",true,"/p"]])")).value();
    EXPECT_EQ(voices, (std::vector<Voice>{{"a", "A", VoiceSource::Aliyun, false, std::nullopt},
                                          {"b", "B", VoiceSource::Minimax, true, "/p"}}));
    EXPECT_EQ(msg_of(voice_list_from_value(J::parse(R"([{"id":"a","name":"A"}])")).error()), "missing field `source`");
    EXPECT_EQ(msg_of(parse_voice_list(R"([{"id":"a","id":"b","name":"A","source":"aliyun"}])").error()),
              "duplicate field `id` at line 1 column 12");
    EXPECT_EQ(parse_voice_list(" [] ").value().size(), 0u);
}

TEST(ValueReader, IntegersKeepTheirRange) {
    EXPECT_EQ(json::read_value<std::uint64_t>(J(18446744073709551615ull)).value(), 18446744073709551615ull);
    EXPECT_EQ(msg_of(json::read_value<std::uint64_t>(J(-1)).error()), "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(json::read_text<std::int32_t>("-2147483648").value(), INT32_MIN);
    EXPECT_EQ(json::read_text<double>("-9223372036854775809").value(), -9223372036854775809.0);
    EXPECT_EQ(msg_of(json::read_text<std::uint32_t>("-0").error()),
              "invalid type: floating point `-0.0`, expected u32 at line 1 column 1");
}

TEST(TextReader, NumbersBeyondADouble) {
    const std::string huge[] = {"1e99999999999999999999", "-1e99999999999999999999", "1" + std::string(400, '0'),
                                "1e400", "0.0001e313"};
    for (const auto& text : huge)
        EXPECT_EQ(msg_of(json::read_text<double>(text).error()), "number out of range at line 1 column 1") << text;
    const std::string tiny[] = {"1e-99999999999999999999", "1e-400", "0." + std::string(400, '0') + "1",
                                "1000e-327"};
    for (const auto& text : tiny) EXPECT_EQ(json::read_text<double>(text).value(), 0.0) << text;
}
