/*
 * Turns nlohmann JSON values into text: write walks a value recursively, append_string escapes
 * every string and key, and number_text lays out floating-point numbers. Number layout starts from
 * the shortest round-trip scientific digits that std::to_chars produces and moves the decimal
 * point to give plain or exponent form. The double and float entry points differ only in the type
 * handed to to_chars. dump and dump_pretty share one writer and differ only in indent, where a
 * negative indent means compact output.
 */
#include "json/json_write.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "text/utf8.hpp"

namespace zn::json {

namespace {

// Lays out shortest round-trip digits of a finite value: plain decimals for
// plain_min <= |x| < 1e16, exponent form outside ("e+16" or, without
// exponent_plus, "e16").
template <class F>
std::string layout_number(F x, double plain_min = 1e-5, bool exponent_plus = true) {
    // Zero is caught before to_chars and keeps its sign, so -0.0 gives "-0.0".
    if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
    char buf[64];
    // Scientific form with no precision argument gives the shortest digits that read back the same
    // in F's own precision. For example, 1234.5 gives "1.2345e+03".
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    auto epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos))
        if (c != '.') digits.push_back(c);
    // The mantissa digits without the point ("12345") and the decimal exponent (atoi of "+03" is
    // 3). The value is the digits read as d.ddd times 10^exp.
    int exp = std::atoi(std::string(sci.substr(epos + 1)).c_str());

    std::string out = x < 0 ? "-" : "";
    // The range test is done in double, so a float is compared after widening.
    double ax = std::fabs(static_cast<double>(x));
    if (ax >= plain_min && ax < 1e16) {
        int n = static_cast<int>(digits.size());
        if (exp >= 0) {
            // For 100, digits is "1" and exp is 2, so two zeros and ".0" are appended, giving
            // "100.0". For 1234.5, five digits exceed exp+1 = 4, so the point goes after four of
            // them: "1234.5".
            if (n <= exp + 1) {
                out += digits + std::string(static_cast<std::size_t>(exp + 1 - n), '0') + ".0";
            } else {
                out += digits.substr(0, static_cast<std::size_t>(exp + 1)) + "." +
                       digits.substr(static_cast<std::size_t>(exp + 1));
            }
        } else {
            // With a negative exponent, exp -4 and digits "12" give "0." plus three zeros plus
            // "12", which is "0.00012".
            out += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
        }
        return out;
    }
    // Exponent form keeps one leading digit and puts the rest after a point. So 2.5e-6 gives
    // "2.5e-6", and 1e16 gives "1e+16" (or "1e16" without exponent_plus).
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exp < 0 ? "e-" : exponent_plus ? "e+" : "e";
    out += std::to_string(std::abs(exp));
    return out;
}

}  // namespace

// Non-finite values become JSON null, because JSON text has no NaN or infinity.
std::string number_text(double x) { return std::isfinite(x) ? layout_number(x) : "null"; }
std::string number_text_f32(float x) { return std::isfinite(x) ? layout_number(x) : "null"; }

std::string debug_number_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    return layout_number(x, 1e-4, false);
}

void append_string(std::string& out, std::string_view s) {
    out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            char32_t cp;
            // A byte at or above 0x80 starts a multi-byte sequence, and the decoded length is
            // copied through unchanged. A zero length gets the replacement character U+FFFD for
            // that single byte, and the scan resumes at the next byte, so each bad byte gets its
            // own replacement.
            std::size_t n = text::decode_scalar(s, i, cp);
            if (n == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(s.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.push_back('"');
}

std::string quote(std::string_view s) {
    std::string out;
    append_string(out, s);
    return out;
}

namespace {

template <class J>
void write(std::string& out, const J& v, int indent, int level) {
    // With a negative indent no line breaks or spaces are written, which gives the compact form.
    auto newline = [&](int lvl) {
        if (indent < 0) return;
        out.push_back('\n');
        out.append(static_cast<std::size_t>(indent * lvl), ' ');
    };
    switch (v.type()) {
        case nlohmann::json::value_t::null:
        // Discarded and binary values have no JSON text and are written as null.
        case nlohmann::json::value_t::discarded: out += "null"; break;
        case nlohmann::json::value_t::boolean: out += v.template get<bool>() ? "true" : "false"; break;
        case nlohmann::json::value_t::number_integer: out += std::to_string(v.template get<std::int64_t>()); break;
        case nlohmann::json::value_t::number_unsigned: out += std::to_string(v.template get<std::uint64_t>()); break;
        // Floats go through number_text, so a non-finite double becomes null and a whole value
        // keeps its ".0".
        case nlohmann::json::value_t::number_float: out += number_text(v.template get<double>()); break;
        case nlohmann::json::value_t::string: append_string(out, v.template get_ref<const std::string&>()); break;
        case nlohmann::json::value_t::binary: out += "null"; break;
        case nlohmann::json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& e : v) {
                if (!first) out.push_back(',');
                first = false;
                newline(level + 1);
                write(out, e, indent, level + 1);
            }
            // The closing line break is written only after at least one element, so an empty array
            // stays "[]" even in pretty output.
            if (!first) newline(level);
            out.push_back(']');
            break;
        }
        case nlohmann::json::value_t::object: {
            out.push_back('{');
            bool first = true;
            // Keys come in the container's iteration order: sorted for nlohmann::json, insertion
            // order for ordered_json.
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out.push_back(',');
                first = false;
                newline(level + 1);
                append_string(out, it.key());
                out += indent < 0 ? ":" : ": ";
                write(out, it.value(), indent, level + 1);
            }
            if (!first) newline(level);
            out.push_back('}');
            break;
        }
    }
}

template <class J>
std::string dump_with(const J& v, int indent) {
    std::string out;
    write(out, v, indent, 0);
    return out;
}

}  // namespace

std::string dump(const nlohmann::json& v) { return dump_with(v, -1); }
std::string dump(const nlohmann::ordered_json& v) { return dump_with(v, -1); }
std::string dump_pretty(const nlohmann::json& v) { return dump_with(v, 2); }
std::string dump_pretty(const nlohmann::ordered_json& v) { return dump_with(v, 2); }

}  // namespace zn::json
