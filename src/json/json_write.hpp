#pragma once
// The one JSON writer of the program. Typed records keep their field order
// (build them as nlohmann::ordered_json); free-form objects (nlohmann::json)
// come out with their keys in ascending byte order. Numbers are written in
// the shortest form that reads back the same, floats always with a fraction
// or an exponent; invalid UTF-8 in strings is replaced by U+FFFD.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zn::json {

// The text of a double: plain decimals for 1e-5 <= |x| < 1e16 ("1.0", "0.5"),
// exponent form outside ("1e+16", "2.5e-6"), "null" when not finite.
std::string number_text(double x);
// The same layout with the shortest digits of a single-precision value.
std::string number_text_f32(float x);
// The layout of a value dump (not JSON): plain decimals for 1e-4 <= |x| < 1e16
// ("1.0", "0.0001"), exponent form without "+" outside ("1e16", "1e-5"),
// "NaN", "inf", "-inf" when not finite.
std::string debug_number_text(double x);

// Appends a JSON string literal (with quotes) for `s`.
void append_string(std::string& out, std::string_view s);
std::string quote(std::string_view s);

std::string dump(const nlohmann::json& v);
std::string dump(const nlohmann::ordered_json& v);
// Two-space indentation, no trailing line break.
std::string dump_pretty(const nlohmann::json& v);
std::string dump_pretty(const nlohmann::ordered_json& v);

}  // namespace zn::json
