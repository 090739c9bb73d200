#pragma once
// The one error type of the back end and the result type every fallible function returns.
#include <expected>
#include <string>
#include <system_error>
#include <utility>

namespace zn {

class AppError {
public:
    // Declaration order matters: it is the kind's code.
    enum class Kind { Io, Json, Config, NotFound, Invalid, Keychain, Http, Ffmpeg, Asr, Tts, Llm, Message, Cancelled };

    AppError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    static AppError Io(const std::error_code& ec) { return {Kind::Io, ec.message()}; }
    static AppError Io(std::string text) { return {Kind::Io, std::move(text)}; }
    static AppError Json(std::string text) { return {Kind::Json, std::move(text)}; }
    static AppError Config(std::string text) { return {Kind::Config, std::move(text)}; }
    static AppError NotFound(std::string text) { return {Kind::NotFound, std::move(text)}; }
    static AppError Invalid(std::string text) { return {Kind::Invalid, std::move(text)}; }
    static AppError Keychain(std::string text) { return {Kind::Keychain, std::move(text)}; }
    static AppError Http(std::string text) { return {Kind::Http, std::move(text)}; }
    static AppError Ffmpeg(std::string text) { return {Kind::Ffmpeg, std::move(text)}; }
    static AppError Asr(std::string text) { return {Kind::Asr, std::move(text)}; }
    static AppError Tts(std::string text) { return {Kind::Tts, std::move(text)}; }
    static AppError Llm(std::string text) { return {Kind::Llm, std::move(text)}; }
    static AppError Message(std::string text) { return {Kind::Message, std::move(text)}; }
    static AppError Cancelled() { return {Kind::Cancelled, {}}; }

    Kind kind() const { return kind_; }
    // The carried text without the kind's prefix.
    const std::string& text() const { return text_; }
    bool is_cancelled() const { return kind_ == Kind::Cancelled; }

    bool operator==(const AppError&) const = default;

private:
    Kind kind_;
    std::string text_;
};

// The display text: the only form in which a failure reaches the user.
std::string app_error_text(const AppError& e);

template <class T>
using Result = std::expected<T, AppError>;
using Status = Result<void>;

inline std::unexpected<AppError> fail(AppError e) { return std::unexpected(std::move(e)); }

}  // namespace zn

// Propagate a failure from an expression of type Result<T>; the value of the
// whole expression is the T. Uses a GNU statement expression (g++ only).
#define ZN_TRY(...)                                                      \
    ({                                                                   \
        auto&& zn_try_r_ = (__VA_ARGS__);                                \
        if (!zn_try_r_) return ::std::unexpected(std::move(zn_try_r_).error()); \
        std::move(*zn_try_r_);                                           \
    })

// Propagate a failure from an expression of type Status.
#define ZN_CHECK(...)                                                    \
    do {                                                                 \
        auto&& zn_chk_r_ = (__VA_ARGS__);                                \
        if (!zn_chk_r_) return ::std::unexpected(std::move(zn_chk_r_).error()); \
    } while (0)
