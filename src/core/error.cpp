/*
 * Turns an AppError into its display text by putting a lowercase tag for its kind before the
 * carried text.
 */
#include "core/error.hpp"

namespace zn {

std::string app_error_text(const AppError& e) {
    using K = AppError::Kind;
    switch (e.kind()) {
        case K::Io: return "io: " + e.text();
        case K::Json: return "json: " + e.text();
        case K::Config: return "config: " + e.text();
        case K::NotFound: return "not found: " + e.text();
        case K::Invalid: return "invalid: " + e.text();
        case K::Keychain: return "keychain: " + e.text();
        case K::Http: return "http: " + e.text();
        case K::Ffmpeg: return "ffmpeg: " + e.text();
        case K::Asr: return "asr: " + e.text();
        case K::Tts: return "tts: " + e.text();
        case K::Llm: return "llm: " + e.text();
        case K::Message: return e.text();
        // Cancellation shows a fixed message, and its carried text is ignored.
        case K::Cancelled: return "已终止处理";
    }
    // Reached only by a Kind value outside the listed enumerators.
    return e.text();
}

}  // namespace zn
