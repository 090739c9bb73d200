#include <gtest/gtest.h>

#include "text/base64.hpp"

using namespace zn::text;

TEST(Base64, DecodeStrictStandardForm) {
    struct Case {
        std::string in;
        std::optional<std::string> bytes;  // none: refused
    } cases[] = {
        {"", ""},
        {"++++////AA==", std::string("\xfb\xef\xbe\xff\xff\xff\x00", 7)},
        {"aGk=", "hi"},
        {"aGkh", "hi!"},
        {"aGk", std::nullopt},     // length not a multiple of four
        {"aG k", std::nullopt},    // a blank
        {"aGk-", std::nullopt},    // URL-safe alphabet
        {"a===", std::nullopt},    // too much padding
        {"aG=k", std::nullopt},    // padding inside
        {"aGl=", std::nullopt},    // bits left over after the last byte
    };
    for (const auto& c : cases) {
        auto r = base64_decode(c.in);
        if (c.bytes) {
            ASSERT_TRUE(r) << c.in << ": " << r.error();
            EXPECT_EQ(*r, *c.bytes) << c.in;
        } else {
            EXPECT_FALSE(r) << c.in;
        }
    }
    EXPECT_EQ(base64_decode(base64_encode(std::string(1000, '\x9c'))).value(), std::string(1000, '\x9c'));
}
