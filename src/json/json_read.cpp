/*
 * Implements two pull cursors behind one interface, and the typed readers built on it. TextCursor
 * parses JSON text directly. It tracks its position, the start of the current value for error
 * reports, and one flag per open container. ValueCursor walks an already parsed nlohmann::json
 * with a stack of frames. A reader calls peek to learn the next value's kind, then either scalar,
 * or enter_array or enter_object followed by next_element or next_key until these answer false or
 * none. That closing answer leaves the container. read_record and read_variant use this protocol
 * to map objects or arrays onto fields and enum names, with errors placed by the cursor.
 */
#include "json/json_read.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "json/json_write.hpp"
#include "text/digest.hpp"
#include "text/utf8.hpp"

namespace zn::json {

namespace {

// Deeper nesting than this is refused rather than risking the stack.
constexpr std::size_t max_depth = 128;

// Wording of a value in type errors, as in integer `5` or a quoted string.
std::string describe(const Scalar& s) {
    switch (s.type) {
        case Scalar::Null: return "null";
        case Scalar::Bool: return fmt::format("boolean `{}`", s.b);
        case Scalar::UInt: return fmt::format("integer `{}`", s.u);
        case Scalar::NegInt: return fmt::format("integer `{}`", s.i);
        case Scalar::Float: return fmt::format("floating point `{}`", number_text(s.d));
        case Scalar::String: return "string " + quote(s.s);
    }
    return "null";
}

// A pull parser over JSON text. Every error names the line and column of the refusal.
class TextCursor final : public Cursor {
public:
    explicit TextCursor(std::string_view text) : t_(text) {}

    // Skips white space and sets mark_ to the value's start, so a later error() points at the
    // value being read and not past it.
    Result<Next> peek() override {
        ws();
        mark_ = pos_;
        if (eof()) return fail(at(pos_, "EOF while parsing a value"));
        char c = t_[pos_];
        if (c == '{') return Next::Object;
        if (c == '[') return Next::Array;
        // Only the first character decides; scalar checks literals and numbers in full.
        if (c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n') return Next::Scalar;
        return fail(at(pos_, "expected value"));
    }

    Result<Scalar> scalar() override {
        // Calling peek again skips white space and refreshes mark_ before reading.
        auto next = ZN_TRY(peek());
        if (next != Next::Scalar) return fail(at(pos_, "expected value"));
        Scalar s;
        char c = t_[pos_];
        if (c == '"') {
            s.type = Scalar::String;
            s.s = ZN_TRY(string());
        } else if (c == 'n' || c == 't' || c == 'f') {
            // The first letter selects one literal, which must then match in full: "nul" fails
            // with expected ident.
            for (auto [word, type, b] : {std::tuple{"null", Scalar::Null, false}, std::tuple{"true", Scalar::Bool, true},
                                         std::tuple{"false", Scalar::Bool, false}}) {
                if (word[0] != c) continue;
                std::string_view w(word);
                if (t_.substr(pos_, w.size()) != w) return fail(at(pos_, "expected ident"));
                pos_ += w.size();
                s.type = type;
                s.b = b;
            }
        } else {
            ZN_CHECK(number(s));
        }
        return s;
    }

    Status enter_array() override { return enter('['); }
    Status enter_object() override { return enter('{'); }

    // The first call in a container takes a value straight away; later calls need a comma first.
    // [1,] fails at ] with trailing comma, and [1 2] fails with expected `,` or `]`.
    Result<bool> next_element() override {
        ws();
        if (eof()) return fail(at(pos_, "EOF while parsing a list"));
        char c = t_[pos_];
        if (c == ']') return close();
        if (first_.back()) {
            first_.back() = false;
            return true;
        }
        if (c != ',') return fail(at(pos_, "expected `,` or `]`"));
        ++pos_;
        ws();
        if (!eof() && t_[pos_] == ']') return fail(at(pos_, "trailing comma"));
        return true;
    }

    // Answers none at the closing brace, leaving the object. Otherwise it reads the key and its
    // colon, leaving pos_ at the member's value.
    Result<std::optional<std::string>> next_key() override {
        ws();
        if (eof()) return fail(at(pos_, "EOF while parsing an object"));
        char c = t_[pos_];
        if (c == '}') {
            ZN_TRY(close());
            return std::optional<std::string>{};
        }
        if (first_.back()) {
            first_.back() = false;
        } else {
            if (c != ',') return fail(at(pos_, "expected `,` or `}`"));
            ++pos_;
            ws();
            if (!eof() && t_[pos_] == '}') return fail(at(pos_, "trailing comma"));
        }
        if (eof()) return fail(at(pos_, "EOF while parsing an object"));
        if (t_[pos_] != '"') return fail(at(pos_, "key must be a string"));
        std::size_t key_at = pos_;
        auto key = ZN_TRY(string());
        ws();
        if (eof()) return fail(at(pos_, "EOF while parsing an object"));
        if (t_[pos_] != ':') return fail(at(pos_, "expected `:`"));
        ++pos_;
        // mark_ points at the key, so an error about this member, such as a duplicate field or an
        // unknown variant, reports where the key starts.
        mark_ = key_at;
        return std::optional<std::string>(std::move(key));
    }

    // Reads and drops one whole value, still checking its syntax; enter's depth limit bounds the
    // recursion.
    Status skip() override {
        auto next = ZN_TRY(peek());
        if (next == Next::Scalar) {
            ZN_TRY(scalar());
        } else if (next == Next::Array) {
            ZN_CHECK(enter_array());
            while (ZN_TRY(next_element())) ZN_CHECK(skip());
        } else {
            ZN_CHECK(enter_object());
            while (ZN_TRY(next_key())) ZN_CHECK(skip());
        }
        return {};
    }

    // Reports at mark_, the start of the last value or key, not at pos_.
    AppError error(const std::string& msg) const override { return at(mark_, msg); }

    Status finish() override {
        ws();
        if (!eof()) return fail(at(pos_, "trailing characters"));
        return {};
    }

private:
    bool eof() const { return pos_ >= t_.size(); }

    void ws() {
        while (!eof() && (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r')) ++pos_;
    }

    AppError at(std::size_t idx, std::string_view msg) const {
        std::size_t line = 1, line_start = 0;
        for (std::size_t k = 0; k < idx && k < t_.size(); ++k)
            if (t_[k] == '\n') {
                ++line;
                line_start = k + 1;
            }
        return AppError::Json(fmt::format("{} at line {} column {}", msg, line, idx - line_start + 1));
    }

    // peek skips white space and confirms a container start. A [ where { is needed is refused as
    // expected value.
    Status enter(char open) {
        auto next = ZN_TRY(peek());
        if (next == Next::Scalar || t_[pos_] != open) return fail(at(pos_, "expected value"));
        // With 128 containers already open, the next one is refused.
        if (first_.size() >= max_depth) return fail(at(pos_, "recursion limit exceeded"));
        ++pos_;
        first_.push_back(true);
        return {};
    }

    // Consumes the closing bracket and pops the container's flag. Always answers false, so callers
    // can return it as the end of the list.
    Result<bool> close() {
        mark_ = pos_;
        ++pos_;
        first_.pop_back();
        return false;
    }

    Result<unsigned> hex4() {
        // Fewer than four characters left is an end-of-string error placed at the text's end.
        if (pos_ + 4 > t_.size()) return fail(at(t_.size(), "EOF while parsing a string"));
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            int d = text::hex_digit_value(t_[pos_]);
            if (d < 0) return fail(at(pos_, "invalid escape"));
            v = v * 16 + static_cast<unsigned>(d);
            ++pos_;
        }
        return v;
    }

    // pos_ is at the opening quotation mark.
    Result<std::string> string() {
        std::string out;
        ++pos_;
        for (;;) {
            if (eof()) return fail(at(pos_, "EOF while parsing a string"));
            unsigned char c = static_cast<unsigned char>(t_[pos_]);
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c < 0x20) return fail(at(pos_, "control character (\\u0000-\\u001F) found while parsing a string"));
            // A non-ASCII byte must start a whole valid UTF-8 sequence, which is copied unchanged;
            // a length of 0 from decode_scalar means it is invalid.
            if (c >= 0x80) {
                char32_t cp;
                std::size_t n = text::decode_scalar(t_, pos_, cp);
                if (n == 0) return fail(at(pos_, "invalid unicode code point"));
                out.append(t_.substr(pos_, n));
                pos_ += n;
                continue;
            }
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                ++pos_;
                continue;
            }
            ++pos_;
            if (eof()) return fail(at(pos_, "EOF while parsing a string"));
            char e = t_[pos_++];
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    char32_t cp = ZN_TRY(hex4());
                    // A low surrogate with no high one before it is refused.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(at(pos_ - 1, "lone trailing surrogate in hex escape"));
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (t_.substr(pos_, 2) != "\\u") return fail(at(pos_, "lone leading surrogate in hex escape"));
                        pos_ += 2;
                        char32_t lo = ZN_TRY(hex4());
                        if (lo < 0xDC00 || lo > 0xDFFF) return fail(at(pos_ - 1, "lone leading surrogate in hex escape"));
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    text::append_utf8(out, cp);
                    break;
                }
                default: return fail(at(pos_ - 1, "invalid escape"));
            }
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    Status number(Scalar& s) {
        std::size_t start = pos_;
        bool neg = t_[pos_] == '-';
        if (neg) ++pos_;
        if (eof() || !digit(t_[pos_])) return fail(at(pos_, "invalid number"));
        std::size_t int_start = pos_;
        // A leading zero must stand alone: 012 is refused, while 0.12 is accepted.
        if (t_[pos_] == '0') {
            ++pos_;
            if (!eof() && digit(t_[pos_])) return fail(at(pos_, "invalid number"));
        } else {
            while (!eof() && digit(t_[pos_])) ++pos_;
        }
        std::string_view int_digits = t_.substr(int_start, pos_ - int_start);
        std::string_view frac_digits, exp_digits;
        bool exp_neg = false;
        if (!eof() && t_[pos_] == '.') {
            ++pos_;
            frac_digits = digits();
            if (frac_digits.empty()) return fail(at(pos_, "invalid number"));
        }
        bool has_exp = !eof() && (t_[pos_] == 'e' || t_[pos_] == 'E');
        if (has_exp) {
            ++pos_;
            if (!eof() && (t_[pos_] == '+' || t_[pos_] == '-')) exp_neg = t_[pos_++] == '-';
            exp_digits = digits();
            if (exp_digits.empty()) return fail(at(pos_, "invalid number"));
        }
        // Only a fraction or an exponent makes a float, so 1e2 is a float although it is whole.
        bool is_float = !frac_digits.empty() || has_exp;
        std::string_view tok = t_.substr(start, pos_ - start);
        if (!is_float) {
            std::uint64_t mag = 0;
            // Only the digits are converted; the sign is handled apart, so mag is the magnitude.
            auto r = std::from_chars(int_digits.data(), int_digits.data() + int_digits.size(), mag);
            constexpr std::uint64_t neg_limit = std::uint64_t{1} << 63;
            // "-0" is a float (-0.0), as the integer forms have no negative zero.
            if (r.ec == std::errc{} && (!neg || (mag != 0 && mag <= neg_limit))) {
                if (!neg) {
                    s.type = Scalar::UInt;
                    s.u = mag;
                } else {
                    s.type = Scalar::NegInt;
                    // 2^63 is the one magnitude that a negative int64 holds beyond INT64_MAX.
                    // Negating it as an int64 would overflow, so the minimum is stored directly.
                    s.i = mag == neg_limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(mag);
                }
                return {};
            }
            // Too wide for a 64-bit integer: read as a float.
        }
        s.type = Scalar::Float;
        // The whole token, sign included, is parsed as a double.
        auto r = std::from_chars(tok.data(), tok.data() + tok.size(), s.d);
        if (r.ec == std::errc::result_out_of_range) {
            // Beyond a double either way: from one upwards it overflowed and is
            // refused; below one it underflowed and reads as zero.
            if (leading_power(int_digits, frac_digits, exp_neg, exp_digits) >= 0)
                return fail(at(start, "number out of range"));
            s.d = neg ? -0.0 : 0.0;
        }
        return {};
    }

    // Consumes a run of digits.
    std::string_view digits() {
        std::size_t from = pos_;
        while (!eof() && digit(t_[pos_])) ++pos_;
        return t_.substr(from, pos_ - from);
    }

    // The power of ten of a non-zero number's first significant digit (0 for
    // 1 <= |x| < 10). The exponent saturates far beyond any double, so an
    // exponent with any number of digits still tells big from small.
    static std::int64_t leading_power(std::string_view int_digits, std::string_view frac_digits, bool exp_neg,
                                      std::string_view exp_digits) {
        // far = 2^40 caps the exponent, so reading any number of exponent digits cannot overflow
        // int64.
        constexpr std::int64_t far = std::int64_t{1} << 40;
        std::int64_t exp = 0;
        for (char c : exp_digits) exp = std::min(exp * 10 + (c - '0'), far);
        if (exp_neg) exp = -exp;
        // 120e3: the first nonzero is at index 0, giving 3-0-1 = 2, plus 3 = 5, and 120000 is
        // 1.2e5.
        if (auto lead = int_digits.find_first_not_of('0'); lead != std::string_view::npos)
            return static_cast<std::int64_t>(int_digits.size() - lead - 1) + exp;
        // With a zero integer part the fraction decides: 0.005e1 has its first nonzero at index 2,
        // giving 1-3 = -2.
        auto lead = frac_digits.find_first_not_of('0');
        if (lead == std::string_view::npos) return -far;  // zero
        return exp - static_cast<std::int64_t>(lead + 1);
    }

    std::string_view t_;
    std::size_t pos_ = 0;
    std::size_t mark_ = 0;
    std::vector<bool> first_;  // per open container: no member read yet
};

// A cursor over a parsed value; objects are visited in ascending byte order of their keys.
class ValueCursor final : public Cursor {
public:
    explicit ValueCursor(const nlohmann::json& v) : cur_(&v) {}

    // Reports only the shape of the current value; this cursor never fails here.
    Result<Next> peek() override {
        if (cur_->is_object()) return Next::Object;
        if (cur_->is_array()) return Next::Array;
        return Next::Scalar;
    }

    Result<Scalar> scalar() override {
        Scalar s;
        switch (cur_->type()) {
            case nlohmann::json::value_t::boolean:
                s.type = Scalar::Bool;
                s.b = cur_->get<bool>();
                break;
            case nlohmann::json::value_t::number_unsigned:
                s.type = Scalar::UInt;
                s.u = cur_->get<std::uint64_t>();
                break;
            // Non-negative signed integers are reported as UInt, as the text cursor reports them.
            case nlohmann::json::value_t::number_integer: {
                auto i = cur_->get<std::int64_t>();
                if (i >= 0) {
                    s.type = Scalar::UInt;
                    s.u = static_cast<std::uint64_t>(i);
                } else {
                    s.type = Scalar::NegInt;
                    s.i = i;
                }
                break;
            }
            case nlohmann::json::value_t::number_float:
                s.type = Scalar::Float;
                s.d = cur_->get<double>();
                break;
            case nlohmann::json::value_t::string:
                s.type = Scalar::String;
                s.s = cur_->get<std::string>();
                break;
            default: break;
        }
        return s;
    }

    // Pushes the container as a frame. next_element moves cur_ to each child in turn, and the call
    // that runs out pops the frame.
    Status enter_array() override {
        stack_.push_back({cur_, 0, {}});
        return {};
    }

    Result<bool> next_element() override {
        auto& f = stack_.back();
        if (f.index >= f.value->size()) {
            stack_.pop_back();
            return false;
        }
        cur_ = &(*f.value)[f.index++];
        return true;
    }

    Status enter_object() override {
        stack_.push_back({cur_, 0, cur_->begin()});
        return {};
    }

    Result<std::optional<std::string>> next_key() override {
        auto& f = stack_.back();
        if (f.it == f.value->end()) {
            stack_.pop_back();
            return std::optional<std::string>{};
        }
        std::string key = f.it.key();
        // cur_ moves to the member's value before the iterator advances, so the caller reads that
        // value next.
        cur_ = &f.it.value();
        ++f.it;
        return std::optional<std::string>(std::move(key));
    }

    // Nothing to do: next_key and next_element move past whole children, so a child left unread is
    // simply passed over.
    Status skip() override { return {}; }

    // A parsed value has no positions, so the message stands alone.
    AppError error(const std::string& msg) const override { return AppError::Json(msg); }

private:
    struct Frame {
        const nlohmann::json* value;
        std::size_t index;
        nlohmann::json::const_iterator it;
    };
    const nlohmann::json* cur_;
    std::vector<Frame> stack_;
};

// The next value, which must be a scalar; anything else is a type error naming `expected`.
Result<Scalar> take_scalar(Cursor& c, std::string_view expected) {
    auto next = ZN_TRY(c.peek());
    // invalid_type names sequence or map for containers and describes a scalar.
    if (next != Cursor::Next::Scalar) return fail(invalid_type(c, expected));
    return c.scalar();
}

AppError wrong_type(Cursor& c, const Scalar& s, std::string_view expected) {
    return c.error(fmt::format("invalid type: {}, expected {}", describe(s), expected));
}

template <class I>
Status read_int(Cursor& c, I& out, std::string_view expected) {
    auto s = ZN_TRY(take_scalar(c, expected));
    if (s.type == Scalar::UInt) {
        // 4294967296 read as u32 exceeds its maximum, which is an invalid value rather than an
        // invalid type.
        if (s.u > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
            return fail(c.error(fmt::format("invalid value: {}, expected {}", describe(s), expected)));
        out = static_cast<I>(s.u);
        return {};
    }
    if (s.type == Scalar::NegInt) {
        // Any negative is refused for an unsigned target.
        if constexpr (std::is_unsigned_v<I>) {
            return fail(c.error(fmt::format("invalid value: {}, expected {}", describe(s), expected)));
        } else {
            if (s.i < static_cast<std::int64_t>(std::numeric_limits<I>::min()))
                return fail(c.error(fmt::format("invalid value: {}, expected {}", describe(s), expected)));
            out = static_cast<I>(s.i);
            return {};
        }
    }
    // Floats, strings, booleans and null are type errors even when whole; 2.0 for i32 is one.
    return fail(wrong_type(c, s, expected));
}

std::string variant_list(std::span<const char* const> names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

// Exact byte comparison, first match wins; the index follows the order of `names`.
Result<std::size_t> match_variant(Cursor& c, const std::string& name, std::span<const char* const> names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == names[i]) return i;
    return fail(c.error(fmt::format("unknown variant `{}`, expected one of {}", name, variant_list(names))));
}

}  // namespace

// Describing a scalar reads it, so the cursor moves past that scalar; a container is described
// without being entered.
AppError invalid_type(Cursor& c, std::string_view expected) {
    auto next = c.peek();
    if (!next) return next.error();
    if (*next == Cursor::Next::Array) return c.error(fmt::format("invalid type: sequence, expected {}", expected));
    if (*next == Cursor::Next::Object) return c.error(fmt::format("invalid type: map, expected {}", expected));
    auto s = c.scalar();
    if (!s) return s.error();
    return wrong_type(c, *s, expected);
}

Status read_into(Cursor& c, std::string& out) {
    auto s = ZN_TRY(take_scalar(c, "a string"));
    if (s.type != Scalar::String) return fail(wrong_type(c, s, "a string"));
    out = std::move(s.s);
    return {};
}

Status read_into(Cursor& c, std::optional<std::string>& out) {
    auto s = ZN_TRY(take_scalar(c, "a string or null"));
    // null clears `out` instead of being a type error.
    if (s.type == Scalar::Null) {
        out.reset();
        return {};
    }
    if (s.type != Scalar::String) return fail(wrong_type(c, s, "a string or null"));
    out = std::move(s.s);
    return {};
}

Status read_into(Cursor& c, bool& out) {
    auto s = ZN_TRY(take_scalar(c, "a boolean"));
    if (s.type != Scalar::Bool) return fail(wrong_type(c, s, "a boolean"));
    out = s.b;
    return {};
}

Status read_into(Cursor& c, std::uint32_t& out) { return read_int(c, out, "u32"); }
Status read_into(Cursor& c, std::int32_t& out) { return read_int(c, out, "i32"); }
Status read_into(Cursor& c, std::uint64_t& out) { return read_int(c, out, "u64"); }

Status read_into(Cursor& c, double& out) {
    auto s = ZN_TRY(take_scalar(c, "f64"));
    switch (s.type) {
        // Integers are converted to double, which rounds magnitudes above 2^53.
        case Scalar::UInt: out = static_cast<double>(s.u); return {};
        case Scalar::NegInt: out = static_cast<double>(s.i); return {};
        case Scalar::Float: out = s.d; return {};
        default: return fail(wrong_type(c, s, "f64"));
    }
}

// Accepts a variant as a bare string "Name", or as an object {"Name": null} with exactly one key.
// Answers its index in `names`.
Result<std::size_t> read_variant(Cursor& c, const char* enum_name, std::span<const char* const> names) {
    std::string expected = fmt::format("enum {}", enum_name);
    auto next = ZN_TRY(c.peek());
    if (next == Cursor::Next::Scalar) {
        auto s = ZN_TRY(c.scalar());
        if (s.type != Scalar::String) return fail(wrong_type(c, s, expected));
        return match_variant(c, s.s, names);
    }
    if (next != Cursor::Next::Object) return fail(invalid_type(c, expected));
    // {"name": null}
    ZN_CHECK(c.enter_object());
    auto key = ZN_TRY(c.next_key());
    if (!key) return fail(c.error("invalid length 0, expected map with a single key"));
    auto idx = ZN_TRY(match_variant(c, *key, names));
    // The member's value must be null: {"A": 1} is an invalid type.
    auto value = ZN_TRY(take_scalar(c, "null"));
    if (value.type != Scalar::Null) return fail(wrong_type(c, value, "null"));
    std::size_t members = 1;
    // Extra members are counted and skipped, so the error names the full length:
    // {"A":null,"B":null} gives invalid length 2.
    while (ZN_TRY(c.next_key())) {
        ++members;
        ZN_CHECK(c.skip());
    }
    if (members != 1) return fail(c.error(fmt::format("invalid length {}, expected map with a single key", members)));
    return idx;
}

// Reads an object by field name or an array by position. Unknown keys are skipped, a key given
// twice is refused, and every required field must appear. read_field(i) reads the value at the
// cursor into field i.
Status read_record(Cursor& c, const RecordShape& shape, const std::function<Status(std::size_t)>& read_field) {
    auto next = ZN_TRY(c.peek());
    if (next == Cursor::Next::Object) {
        ZN_CHECK(c.enter_object());
        std::vector<bool> seen(shape.count, false);
        for (;;) {
            auto key = ZN_TRY(c.next_key());
            if (!key) break;
            std::size_t i = 0;
            while (i < shape.count && *key != shape.field_name(shape.fields, i)) ++i;
            if (i == shape.count) {
                ZN_CHECK(c.skip());
                continue;
            }
            // For text, the error is placed at the key, where next_key left mark_.
            if (seen[i]) return fail(c.error(fmt::format("duplicate field `{}`", *key)));
            seen[i] = true;
            ZN_CHECK(read_field(i));
        }
        for (std::size_t i = 0; i < shape.count; ++i)
            if (!seen[i] && shape.required(shape.fields, i))
                return fail(c.error(fmt::format("missing field `{}`", shape.field_name(shape.fields, i))));
        return {};
    }
    if (next == Cursor::Next::Array) {
        auto length_error = [&](std::size_t n) {
            return c.error(fmt::format("invalid length {}, expected struct {} with {} elements", n, shape.name, shape.count));
        };
        ZN_CHECK(c.enter_array());
        for (std::size_t i = 0; i < shape.count; ++i) {
            // A short array is accepted only when every remaining field is optional. With three
            // fields where only the first is required, [1] reads one field and stops.
            if (!ZN_TRY(c.next_element())) {
                for (std::size_t j = i; j < shape.count; ++j)
                    if (shape.required(shape.fields, j)) return fail(length_error(i));
                return {};
            }
            ZN_CHECK(read_field(i));
        }
        std::size_t n = shape.count;
        // Extra elements are counted and skipped, so the error gives the full count: four elements
        // for three fields gives invalid length 4.
        while (ZN_TRY(c.next_element())) {
            ++n;
            ZN_CHECK(c.skip());
        }
        if (n != shape.count) return fail(length_error(n));
        return {};
    }
    return fail(invalid_type(c, fmt::format("struct {}", shape.name)));
}

// The caller owns the cursor. A text cursor keeps a view of `text`, and a value cursor keeps a
// pointer to `v`, so either must outlive the cursor.
std::unique_ptr<Cursor> make_text_cursor(std::string_view text) { return std::make_unique<TextCursor>(text); }
std::unique_ptr<Cursor> make_value_cursor(const nlohmann::json& v) { return std::make_unique<ValueCursor>(v); }

}  // namespace zn::json
