#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/json_write.hpp"

using namespace zn::json;

TEST(JsonWrite, NumberTexts) {
    struct Case { double x; const char* text; };
    const Case cases[] = {
        {1.0, "1.0"}, {0.0, "0.0"}, {-0.0, "-0.0"}, {50.0, "50.0"}, {120.0, "120.0"},
        {0.5, "0.5"}, {0.00001234, "0.00001234"}, {1e-5, "0.00001"}, {57.5, "57.5"},
        {0.1, "0.1"}, {-3.25, "-3.25"}, {1e16, "1e+16"}, {1.5e16, "1.5e+16"}, {1e-7, "1e-7"},
        {2.5e-6, "2.5e-6"}, {9999999999999998.0, "9999999999999998.0"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"}, {INFINITY, "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.x), c.text) << c.x;
}

TEST(JsonWrite, DebugNumberTexts) {
    struct Case { double x; const char* text; };
    const Case cases[] = {
        {1.0, "1.0"}, {-0.0, "-0.0"}, {0.5, "0.5"}, {-3.0, "-3.0"}, {0.0001, "0.0001"}, {1e-5, "1e-5"},
        {0.00012345, "0.00012345"}, {1.5e-7, "1.5e-7"}, {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"}, {1.5e300, "1.5e300"}, {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"}, {INFINITY, "inf"}, {-INFINITY, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(debug_number_text(c.x), c.text) << c.x;
}

TEST(JsonWrite, StringsAreEscapedAndInvalidUtf8Replaced) {
    EXPECT_EQ(quote("a\"b\\c\td/中"), "\"a\\\"b\\\\c\\td/中\"");
    EXPECT_EQ(quote(std::string("\x01\x7f", 2)), "\"\\u0001\x7f\"");
    EXPECT_EQ(quote("bad\xff!"), "\"bad\xEF\xBF\xBD!\"");
    EXPECT_EQ(quote("\xe4\xb8"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(JsonWrite, FreeFormObjectsSortKeysRecordsKeepOrder) {
    nlohmann::json free = {{"temperature", 0.1}, {"model", "m"}, {"max_tokens", 8192}};
    EXPECT_EQ(dump(free), R"({"max_tokens":8192,"model":"m","temperature":0.1})");
    nlohmann::ordered_json rec;
    rec["text"] = "x";
    rec["start"] = 1.0;
    rec["end"] = 2;
    EXPECT_EQ(dump(rec), R"({"text":"x","start":1.0,"end":2})");
}

TEST(JsonWrite, PrettyLayout) {
    nlohmann::ordered_json v;
    v["a"] = 1;
    v["list"] = nlohmann::ordered_json::array();
    v["o"] = {{"x", nullptr}};
    v["l2"] = {"p"};
    EXPECT_EQ(dump_pretty(v), "{\n  \"a\": 1,\n  \"list\": [],\n  \"o\": {\n    \"x\": null\n  },\n  \"l2\": [\n    \"p\"\n  ]\n}");
}
