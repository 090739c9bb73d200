#pragma once
// The strict record reader shared by every stored file and command argument.
//
// A record is described once (RecordDesc<R>: its JSON name and its fields in
// declaration order, each required or defaulted); an enumeration by its variant
// names (EnumDesc<E>). The same descriptors read JSON text (read_text: strict,
// a repeated known key fails, errors carry line and column) and an already
// parsed value (read_value: the value holds each key once), and write records
// in field order (to_ordered).
//
// A record accepts an object (unknown keys skipped) or an array of its fields
// in order; an enumeration accepts its name or a one-member object {name: null}.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace zn::json {

// A scalar JSON value as the reader sees it. Integers written without fraction
// or exponent are UInt (non-negative) or NegInt; every other number is Float.
struct Scalar {
    enum Type { Null, Bool, UInt, NegInt, Float, String } type = Null;
    bool b = false;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double d = 0.0;
    std::string s;
};

// A stream of JSON values: over JSON text or over a parsed value.
class Cursor {
public:
    enum class Next { Scalar, Array, Object };
    virtual ~Cursor() = default;
    // The kind of the next value, not consumed.
    virtual Result<Next> peek() = 0;
    // Consumes the next value, which must be a scalar.
    virtual Result<Scalar> scalar() = 0;
    virtual Status enter_array() = 0;
    // True when another element follows; false after the closing bracket.
    virtual Result<bool> next_element() = 0;
    virtual Status enter_object() = 0;
    // The next member's key (its value comes next); none after the closing brace.
    virtual Result<std::optional<std::string>> next_key() = 0;
    // Consumes any value (text: still checked for well-formedness).
    virtual Status skip() = 0;
    // A reader error at the current position.
    virtual AppError error(const std::string& msg) const = 0;
    // After the top-level value: fails when anything but white space follows.
    virtual Status finish() { return {}; }
};

// "invalid type: {what the next value is}, expected {expected}" (consumes a scalar).
AppError invalid_type(Cursor& c, std::string_view expected);

// ---- descriptors -------------------------------------------------------

enum class Need { Required, Defaulted };

template <class R>
struct FieldDesc {
    const char* name;
    Need need;
    Status (*read)(Cursor&, R&);
    nlohmann::ordered_json (*write)(const R&);
};

// Specialize with: static constexpr const char* name; static std::span<const FieldDesc<R>> fields();
template <class R>
struct RecordDesc {};
// Specialize with: static constexpr const char* name; static constexpr std::array<const char*, N> names;
// (the enum's values are 0..N-1 in the order of the names).
template <class E>
struct EnumDesc {};

// Declares the descriptor of record R (inside namespace zn::json); its fields are
// defined by RecordDesc<R>::fields() in one source file.
#define ZN_JSON_RECORD(R)                              \
    template <>                                        \
    struct RecordDesc<R> {                             \
        static constexpr const char* name = #R;        \
        static std::span<const FieldDesc<R>> fields(); \
    }

template <class R>
concept Record = requires { RecordDesc<R>::fields(); };
template <class E>
concept Enumeration = std::is_enum_v<E> && requires { EnumDesc<E>::names; };

// ---- reading -----------------------------------------------------------

Status read_into(Cursor& c, std::string& out);
Status read_into(Cursor& c, std::optional<std::string>& out);
Status read_into(Cursor& c, bool& out);
Status read_into(Cursor& c, std::uint32_t& out);
Status read_into(Cursor& c, std::int32_t& out);
Status read_into(Cursor& c, std::uint64_t& out);
Status read_into(Cursor& c, double& out);
// Index of the variant, read by the names given.
Result<std::size_t> read_variant(Cursor& c, const char* enum_name, std::span<const char* const> names);

template <Enumeration E>
Status read_into(Cursor& c, E& out) {
    auto idx = read_variant(c, EnumDesc<E>::name, EnumDesc<E>::names);
    if (!idx) return fail(idx.error());
    out = static_cast<E>(*idx);
    return {};
}

template <Record R>
Status read_into(Cursor& c, R& out);

template <class T>
Status read_into(Cursor& c, std::vector<T>& out) {
    auto next = c.peek();
    if (!next) return fail(next.error());
    if (*next != Cursor::Next::Array) return fail(invalid_type(c, "a sequence"));
    ZN_CHECK(c.enter_array());
    out.clear();
    for (;;) {
        auto more = c.next_element();
        if (!more) return fail(more.error());
        if (!*more) return {};
        T item{};
        ZN_CHECK(read_into(c, item));
        out.push_back(std::move(item));
    }
}

// The shared steps of the two record forms, apart from the fields themselves.
struct RecordShape {
    const char* name;
    std::size_t count;
    // Name of field i, and whether it must be given.
    const char* (*field_name)(const void* fields, std::size_t i);
    bool (*required)(const void* fields, std::size_t i);
    const void* fields;
};
// Reads a record: read_field(i) reads field i's value into the record.
Status read_record(Cursor& c, const RecordShape& shape,
                   const std::function<Status(std::size_t)>& read_field);

template <Record R>
Status read_into(Cursor& c, R& out) {
    auto fields = RecordDesc<R>::fields();
    RecordShape shape{
        RecordDesc<R>::name, fields.size(),
        [](const void* f, std::size_t i) { return static_cast<const FieldDesc<R>*>(f)[i].name; },
        [](const void* f, std::size_t i) { return static_cast<const FieldDesc<R>*>(f)[i].need == Need::Required; },
        fields.data()};
    R rec{};
    ZN_CHECK(read_record(c, shape, [&](std::size_t i) { return fields[i].read(c, rec); }));
    out = std::move(rec);
    return {};
}

// Reads one value of type T from the whole text (only white space may follow it).
// Errors are AppError::Json with " at line L column C".
template <class T>
Result<T> read_text(std::string_view text);
// Reads one value of type T from a parsed value. Errors are AppError::Json without a position.
template <class T>
Result<T> read_value(const nlohmann::json& v);

std::unique_ptr<Cursor> make_text_cursor(std::string_view text);
std::unique_ptr<Cursor> make_value_cursor(const nlohmann::json& v);

template <class T>
Result<T> read_text(std::string_view text) {
    auto c = make_text_cursor(text);
    T out{};
    ZN_CHECK(read_into(*c, out));
    ZN_CHECK(c->finish());
    return out;
}

template <class T>
Result<T> read_value(const nlohmann::json& v) {
    auto c = make_value_cursor(v);
    T out{};
    ZN_CHECK(read_into(*c, out));
    return out;
}

// ---- writing -----------------------------------------------------------

inline nlohmann::ordered_json to_ordered(const std::string& v) { return v; }
inline nlohmann::ordered_json to_ordered(const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}
inline nlohmann::ordered_json to_ordered(bool v) { return v; }
inline nlohmann::ordered_json to_ordered(std::uint32_t v) { return v; }
inline nlohmann::ordered_json to_ordered(std::int32_t v) { return v; }
inline nlohmann::ordered_json to_ordered(std::uint64_t v) { return v; }
inline nlohmann::ordered_json to_ordered(double v) { return v; }

template <Enumeration E>
nlohmann::ordered_json to_ordered(E v) {
    return EnumDesc<E>::names[static_cast<std::size_t>(v)];
}

template <Record R>
nlohmann::ordered_json to_ordered(const R& r);

template <class T>
nlohmann::ordered_json to_ordered(const std::vector<T>& list) {
    auto arr = nlohmann::ordered_json::array();
    for (const auto& e : list) arr.push_back(to_ordered(e));
    return arr;
}

template <Record R>
nlohmann::ordered_json to_ordered(const R& r) {
    auto obj = nlohmann::ordered_json::object();
    for (const auto& f : RecordDesc<R>::fields()) obj[f.name] = f.write(r);
    return obj;
}

// The variant name of an enumeration value.
template <Enumeration E>
const char* variant_name(E v) {
    return EnumDesc<E>::names[static_cast<std::size_t>(v)];
}

// ---- building descriptors ----------------------------------------------

template <class M>
struct member_of;
template <class R, class T>
struct member_of<T R::*> {
    using record = R;
    using type = T;
};

// One field bound to a data member: field<&SubStyle::font_size>("font_size", Need::Required).
template <auto Mp>
constexpr FieldDesc<typename member_of<decltype(Mp)>::record> field(const char* name, Need need) {
    using R = typename member_of<decltype(Mp)>::record;
    return {name, need, [](Cursor& c, R& r) { return read_into(c, r.*Mp); },
            [](const R& r) { return to_ordered(r.*Mp); }};
}

}  // namespace zn::json
