/*
 * UTF-8 decoding and encoding over Unicode scalar values. decode_scalar is the strict decoder, and
 * decode_one wraps it so that each bad byte becomes U+FFFD and the walk steps on by one byte.
 * Counting, prefix, trimming and repair all walk text through decode_one, so they agree on where
 * scalars begin. The file also holds round-half-even rounding and saturating float-to-integer
 * conversions.
 */
#include "text/utf8.hpp"

#include <cfenv>
#include <cmath>
#include <limits>

namespace zn::text {

// Requires i < s.size(), since the lead byte is read unchecked.
std::size_t decode_scalar(std::string_view s, std::size_t i, char32_t& cp) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t n;
    if (c < 0x80) { cp = c; return 1; }
    // The lead byte gives the length and its payload bits; a stray continuation byte or a lead of
    // 0xF8 and above returns 0.
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text is invalid.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    static constexpr char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), surrogates,
    // and values above U+10FFFF.
    if (cp < min_for_len[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

namespace {

// Decodes one scalar at s[i]; answers the length used (1 for an invalid byte, cp = U+FFFD).
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& cp) {
    std::size_t n = decode_scalar(s, i, cp);
    if (n == 0) {
        // Only one byte is consumed, so the next byte is tried again: "E2 41" decodes to U+FFFD,
        // then "A".
        cp = 0xFFFD;
        return 1;
    }
    return n;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        std::size_t n = decode_scalar(s, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::u32string utf8_decode(std::string_view s) {
    std::u32string out;
    // Every scalar takes at least one byte, so s.size() is an upper bound.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        i += decode_one(s, i, cp);
        out.push_back(cp);
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    // The byte count follows the value's range; for example, U+00E9 gives C3 A9.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf8_encode(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) append_utf8(out, cp);
    return out;
}

std::size_t utf8_scalar_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        char32_t cp;
        i += decode_one(s, i, cp);
    }
    return n;
}

std::string utf8_prefix(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    // For n = 0 the result is empty; invalid bytes inside the prefix are copied as they stand.
    for (std::size_t taken = 0; i < s.size() && taken < n; ++taken) {
        char32_t cp;
        i += decode_one(s, i, cp);
    }
    return std::string(s.substr(0, i));
}

// The decode/encode round trip replaces each invalid byte with U+FFFD and keeps every valid
// scalar.
std::string to_valid_utf8(std::string_view s) { return utf8_encode(utf8_decode(s)); }

std::string path_to_text(const std::filesystem::path& p) { return to_valid_utf8(p.native()); }

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim_unicode_ws(std::string_view s) {
    // Find the byte range of the first and last non-white scalar.
    std::size_t begin = s.size(), end = 0;
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        std::size_t n = decode_one(s, i, cp);
        if (!is_unicode_whitespace(cp)) {
            if (begin == s.size()) begin = i;
            end = i + n;
        }
        i += n;
    }
    // Empty or all-white text gives an empty string.
    if (begin >= end) return {};
    return std::string(s.substr(begin, end - begin));
}

double round_half_even(double x) {
    // nearbyint rounds in the current mode; make sure it is to-nearest-even.
    int old = std::fegetround();
    if (old != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    double r = std::nearbyint(x);
    // Restores the caller's rounding mode.
    if (old != FE_TONEAREST) std::fesetround(old);
    return r;
}

std::uint64_t saturating_u64(double x) {
    // Non-positive values, such as -3.5, give 0.
    if (std::isnan(x) || x <= 0) return 0;
    // As a double this literal is 2^64, so every value passing the test fits the cast.
    if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

std::int64_t saturating_i64(double x) {
    if (std::isnan(x)) return 0;
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    // As a double this literal is 2^63, so every value passing the test fits the cast.
    if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(x);
}

}  // namespace zn::text
