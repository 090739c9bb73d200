#pragma once
// How numbers are written into ffmpeg arguments and read back from its output.
#include <optional>
#include <string>
#include <string_view>

namespace zn::ffmpeg {

// "-ss"/"-t" values: a finite whole number with one decimal ("5.0"), anything
// else in its shortest round-trip decimal form without exponent ("0.0000001",
// "NaN", "inf", "-inf").
std::string seconds_text(double x);

// Numbers inside filter expressions: shortest round-trip decimal without
// exponent, whole numbers without a decimal point ("2", "0.5").
std::string plain_decimal(double x);

// Exactly three decimals ("1.500"); "NaN", "inf", "-inf" when not finite.
std::string fixed3(double x);

// Reads a whole text as a 64-bit float: optional sign, decimals, exponent,
// "inf"/"infinity"/"nan" in any case. No surrounding blanks allowed.
std::optional<double> parse_f64(std::string_view s);

}  // namespace zn::ffmpeg
