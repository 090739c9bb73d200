#pragma once
// UTF-8 helpers. "Characters" are Unicode scalar values, never bytes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zn::text {

// Decodes the scalar value starting at byte i: answers its length in bytes,
// or 0 when the bytes there are not valid UTF-8 (cp is then unspecified).
std::size_t decode_scalar(std::string_view s, std::size_t i, char32_t& cp);
bool is_valid_utf8(std::string_view s);

// Decodes to scalar values; each invalid byte becomes U+FFFD.
std::u32string utf8_decode(std::string_view s);
void append_utf8(std::string& out, char32_t cp);
std::string utf8_encode(std::u32string_view s);

// Number of scalar values (an invalid byte counts as one).
std::size_t utf8_scalar_count(std::string_view s);
// The first `n` scalar values of the text, as they stand (an invalid byte counts as one).
std::string utf8_prefix(std::string_view s, std::size_t n);
// The text with every invalid byte replaced by U+FFFD.
std::string to_valid_utf8(std::string_view s);
// A path as text; bytes that are not UTF-8 become U+FFFD.
std::string path_to_text(const std::filesystem::path& p);

bool is_unicode_whitespace(char32_t cp);
// Removes Unicode white space from both ends.
std::string trim_unicode_ws(std::string_view s);

// Rounds to the nearest whole number, halves to even (57.5 -> 58, 58.5 -> 58).
double round_half_even(double x);
// Float to integer that saturates at the type's bounds; NaN gives 0.
std::uint64_t saturating_u64(double x);
std::int64_t saturating_i64(double x);

}  // namespace zn::text
