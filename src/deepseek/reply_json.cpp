/*
 * Reads the JSON in model replies into typed fields, with error texts worded like a strict
 * deserializer's. record_fields turns an object, or a positional array, into one pointer per
 * declared field, and the field decoders then check each pointer's kind. extract_fenced_json and
 * first_chars support the tolerant reply reading in the header, and unreadable_reply_error is its
 * final failure.
 */
#include "deepseek/reply_json.hpp"

#include <limits>

#include <fmt/format.h>

#include "text/utf8.hpp"

namespace zn::deepseek {

namespace {

// Both integer kinds share the name "integer", so signed and unsigned values read the same in
// messages.
std::string kind_name(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "boolean";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: return "integer";
        case nlohmann::json::value_t::number_float: return "floating point";
        case nlohmann::json::value_t::string: return "string";
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        default: return "value";
    }
}

AppError invalid_type(const nlohmann::json& v, std::string_view expected) {
    return AppError::Json(fmt::format("invalid type: {}, expected {}", kind_name(v), expected));
}

AppError missing_field(std::string_view field) { return AppError::Json(fmt::format("missing field `{}`", field)); }

}  // namespace

// Returns pointers into `v`, so the vector is valid only while `v` and `doc` live.
Result<std::vector<const nlohmann::json*>> record_fields(const json::Document& doc, const nlohmann::json& v,
                                                         std::string_view struct_name,
                                                         std::initializer_list<std::string_view> fields) {
    std::vector<const nlohmann::json*> out;
    if (v.is_object()) {
        // The parsed object keeps one value per key, so a repeat can only be seen through the
        // document; only declared fields are checked, as an unknown repeated key is never read.
        for (auto name : fields)
            if (doc.repeats(v, name)) return fail(AppError::Json(fmt::format("duplicate field `{}`", name)));
        for (auto name : fields) {
            auto it = v.find(std::string(name));
            // An absent field gives nullptr, and the decoders then choose between failing and a
            // default.
            out.push_back(it == v.end() ? nullptr : &*it);
        }
        return out;
    }
    if (v.is_array()) {
        // A shorter array is allowed: for ["a"] with fields {index, text}, text comes back as
        // nullptr.
        if (v.size() > fields.size())
            return fail(AppError::Json(fmt::format("invalid length {}, expected struct {} with {} elements", v.size(),
                                                   struct_name, fields.size())));
        for (std::size_t i = 0; i < fields.size(); ++i) out.push_back(i < v.size() ? &v[i] : nullptr);
        return out;
    }
    return fail(invalid_type(v, fmt::format("struct {}", struct_name)));
}

Result<std::string> required_string(const nlohmann::json* v, std::string_view field) {
    if (!v) return fail(missing_field(field));
    if (!v->is_string()) return fail(invalid_type(*v, "a string"));
    return v->get<std::string>();
}

Result<std::optional<std::string>> optional_string(const nlohmann::json* v, std::string_view) {
    // An explicit JSON null counts the same as an absent field.
    if (!v || v->is_null()) return std::optional<std::string>();
    if (!v->is_string()) return fail(invalid_type(*v, "a string"));
    return std::optional<std::string>(v->get<std::string>());
}

Result<std::int64_t> int_field(const nlohmann::json* v, std::string_view, std::int64_t missing) {
    if (!v) return missing;
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        // Example: 9223372036854775808 (2^63) is stored as unsigned and exceeds the signed
        // maximum, so it fails instead of wrapping.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail(AppError::Json(fmt::format("invalid value: integer `{}`, expected i64", u)));
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    return fail(invalid_type(*v, "i64"));
}

Result<std::uint64_t> required_uint(const nlohmann::json* v, std::string_view field) {
    if (!v) return fail(missing_field(field));
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    // The library stores non-negative integers as unsigned, so an integer that reaches here is
    // negative, and its value is shown.
    if (v->is_number_integer())
        return fail(AppError::Json(fmt::format("invalid value: integer `{}`, expected usize", v->get<std::int64_t>())));
    return fail(invalid_type(*v, "usize"));
}

std::optional<std::string> extract_fenced_json(std::string_view text) {
    auto open = text.find("```");
    if (open == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(open + 3);
    // "json" is dropped only when it follows the fence directly; "``` json" keeps the word in the
    // body.
    if (rest.starts_with("json")) rest.remove_prefix(4);
    // White space holds no back-tick, so the closing fence can be found before
    // the leading white space is dropped.
    auto close = rest.find("```");
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view body = rest.substr(0, close);
    // Leading white space is counted in code points, so that Unicode spaces are recognised.
    // Re-encoding just that prefix gives its length in bytes, which is then cut from the original
    // bytes.
    std::u32string chars = text::utf8_decode(body);
    std::size_t blanks = 0;
    while (blanks < chars.size() && text::is_unicode_whitespace(chars[blanks])) ++blanks;
    body.remove_prefix(text::utf8_encode(std::u32string_view(chars).substr(0, blanks)).size());
    return std::string(body);
}

std::string first_chars(std::string_view s, std::size_t n) {
    // Counting decoded characters rather than bytes keeps a multi-byte Chinese character from
    // being split at the limit.
    std::u32string chars = text::utf8_decode(s);
    if (chars.size() > n) chars.resize(n);
    return text::utf8_encode(chars);
}

AppError unreadable_reply_error(std::string_view reply) {
    return AppError::Llm(fmt::format("无法从 DeepSeek 回复中解析 JSON: {}", first_chars(reply, 500)));
}

}  // namespace zn::deepseek
