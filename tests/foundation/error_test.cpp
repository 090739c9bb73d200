#include <gtest/gtest.h>

#include "core/error.hpp"

using zn::AppError;

TEST(AppError, DisplayTextsCarryTheKindPrefix) {
    struct Case { AppError e; const char* text; };
    const Case cases[] = {
        {AppError::Message("abc"), "abc"},
        {AppError::Ffmpeg("abc"), "ffmpeg: abc"},
        {AppError::Invalid("x"), "invalid: x"},
        {AppError::Config("c"), "config: c"},
        {AppError::NotFound("n"), "not found: n"},
        {AppError::Keychain("k"), "keychain: k"},
        {AppError::Http("h"), "http: h"},
        {AppError::Asr("a"), "asr: a"},
        {AppError::Tts("t"), "tts: t"},
        {AppError::Llm("l"), "llm: l"},
        {AppError::Io(std::string("disk")), "io: disk"},
        {AppError::Cancelled(), "已终止处理"},
    };
    for (const auto& c : cases) EXPECT_EQ(zn::app_error_text(c.e), c.text);
}

namespace {
zn::Result<int> half(int x) {
    if (x % 2) return zn::fail(AppError::Invalid("odd"));
    return x / 2;
}
zn::Result<int> quarter(int x) { return half(ZN_TRY(half(x))); }
}  // namespace

TEST(AppError, TryPropagatesTheFirstFailure) {
    EXPECT_EQ(quarter(8).value(), 2);
    EXPECT_EQ(quarter(6).error(), AppError::Invalid("odd"));
}
