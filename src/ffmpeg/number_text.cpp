#include "ffmpeg/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace zn::ffmpeg {

namespace {

std::optional<std::string> non_finite_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    return std::nullopt;
}

}  // namespace

std::string plain_decimal(double x) {
    if (auto t = non_finite_text(x)) return *t;
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::string seconds_text(double x) {
    if (std::isfinite(x) && std::trunc(x) == x) return plain_decimal(x) + ".0";
    return plain_decimal(x);
}

std::string fixed3(double x) {
    if (auto t = non_finite_text(x)) return *t;
    return fmt::format("{:.3f}", x);
}

std::optional<double> parse_f64(std::string_view s) {
    // from_chars takes no leading '+'; a second sign after it must still fail.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    // "nan(...)" is a C form, not one this reader accepts.
    if (s.find('(') != std::string_view::npos) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
        // Too large or too small still reads (as infinity or zero).
        if (r.ec == std::errc::result_out_of_range && r.ptr == s.data() + s.size())
            return std::strtod(std::string(s).c_str(), nullptr);
        return std::nullopt;
    }
    return v;
}

}  // namespace zn::ffmpeg
