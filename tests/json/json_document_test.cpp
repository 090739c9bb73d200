#include <gtest/gtest.h>

#include <cmath>

#include "json/json_document.hpp"

using namespace zn;
using J = nlohmann::json;

namespace {

std::string deep(std::size_t levels) {
    return R"({"result":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

}  // namespace

TEST(JsonDocument, RepeatedKeysAreKeptBesideTheValue) {
    // The text names a member like a marker of repeats: it is an ordinary member.
    auto doc = json::read_document(
        R"({"\u0001zn-duplicate-keys":["b"],"a":1,"a":2,"b":{"c":[1],"c":{"d":0,"d":1}},"e":[{"f":0,"f":1}]})");
    ASSERT_TRUE(doc) << doc.error().text();
    json::Document moved = std::move(*doc);
    const J& v = moved.value();
    EXPECT_EQ(v, J::parse(R"({"\u0001zn-duplicate-keys":["b"],"a":2,"b":{"c":{"d":1}},"e":[{"f":1}]})"));
    EXPECT_TRUE(moved.repeats(v, "a"));
    EXPECT_FALSE(moved.repeats(v, "b"));
    EXPECT_FALSE(moved.repeats(v, "\x01zn-duplicate-keys"));
    EXPECT_TRUE(moved.repeats(v["b"], "c"));
    EXPECT_TRUE(moved.repeats(v["b"]["c"], "d"));
    EXPECT_TRUE(moved.repeats(v["e"][0], "f"));
    EXPECT_FALSE(moved.repeats(v["e"], "f"));
    EXPECT_FALSE(moved.repeats(J::parse(R"({"a":1})"), "a"));  // a value from elsewhere

    // Only the surviving value's own repeats count, not those of the one it replaced.
    auto replaced = json::read_document(R"({"x":{"k":1,"k":2},"x":{"k":3}})");
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(replaced->repeats(replaced->value(), "x"));
    EXPECT_FALSE(replaced->repeats(replaced->value()["x"], "k"));
}

TEST(JsonDocument, ValuesAndNumberRules) {
    struct Case { std::string text; J value; };
    const Case cases[] = {
        {" [1, -2, 2.5, \"\\u4e2d\", true, null, {}] ", J::parse(R"([1,-2,2.5,"中",true,null,{}])")},
        {"1e-99999999999999999999", 0.0},
        {"0." + std::string(400, '0') + "1e+5", 0.0},
        {"1" + std::string(400, '0') + "e-390", 1e10},
        {"18446744073709551616", 18446744073709551616.0},
        {deep(127), J::parse(deep(127))},  // 128 levels with the object
    };
    for (const auto& c : cases) {
        auto v = json::read_json(c.text);
        ASSERT_TRUE(v) << c.text.substr(0, 40) << ": " << v.error().text();
        EXPECT_EQ(*v, c.value) << c.text.substr(0, 40);
    }
    EXPECT_TRUE(json::read_json("5")->is_number_unsigned());
    EXPECT_TRUE(json::read_json("-5")->is_number_integer());
    auto negative_zero = json::read_json("-1e-400");
    EXPECT_TRUE(negative_zero->is_number_float() && std::signbit(negative_zero->get<double>()));
}

TEST(JsonDocument, RefusalsNameThePosition) {
    struct Case { std::string text; std::string msg; };
    const Case cases[] = {
        {deep(128), "recursion limit exceeded at line 1 column 138"},
        {deep(200000), "recursion limit exceeded at line 1 column 138"},
        {"1e99999999999999999999", "number out of range at line 1 column 1"},
        {"1" + std::string(400, '0'), "number out of range at line 1 column 1"},
        {"[-1e99999999999999999999]", "number out of range at line 1 column 2"},
        {"0.1e99999999999999999999", "number out of range at line 1 column 1"},
        {"{\"a\":\n\"\xff\"}", "invalid unicode code point at line 2 column 2"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"not json", "expected ident at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto v = json::read_json(c.text);
        ASSERT_FALSE(v) << c.text.substr(0, 40);
        EXPECT_EQ(v.error().kind(), AppError::Kind::Json);
        EXPECT_EQ(v.error().text(), c.msg) << c.text.substr(0, 40);
    }
}
