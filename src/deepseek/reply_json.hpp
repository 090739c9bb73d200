#pragma once
// Reading the chat model's replies: strict JSON records (object or array form,
// unknown keys skipped, a repeated key refused) and the tolerant reading that
// looks for the JSON inside prose or a fenced block.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "json/json_document.hpp"

namespace zn::deepseek {

// The fields of a record `v` inside `doc`, in declaration order, from its
// object form (by name; a field the object gives more than once fails with
// "duplicate field `<key>`", other repeated keys are harmless) or its array
// form (by position; missing trailing elements give null pointers, extra
// elements fail). Anything else fails with
// "invalid type: <kind>, expected struct <Name>".
Result<std::vector<const nlohmann::json*>> record_fields(const json::Document& doc, const nlohmann::json& v,
                                                         std::string_view struct_name,
                                                         std::initializer_list<std::string_view> fields);

// Field decoders: a null pointer means the field is missing.
Result<std::string> required_string(const nlohmann::json* v, std::string_view field);
Result<std::optional<std::string>> optional_string(const nlohmann::json* v, std::string_view field);
Result<std::int64_t> int_field(const nlohmann::json* v, std::string_view field, std::int64_t missing);
Result<std::uint64_t> required_uint(const nlohmann::json* v, std::string_view field);

// The body of the first ``` fenced block ("json" right after the opening
// fence dropped, then leading white space); none when there is no closed block.
std::optional<std::string> extract_fenced_json(std::string_view text);

// The first `n` characters of a text.
std::string first_chars(std::string_view s, std::size_t n);

// The failure when no JSON can be read from a reply: AppError::Llm with the
// reply's first 500 characters.
AppError unreadable_reply_error(std::string_view reply);

// Reads a record from a reply: the whole text, else the first fenced block,
// else the text from the first "{" to the last "}". Fails with
// unreadable_reply_error.
template <class Parse>
auto read_reply_record(std::string_view reply, Parse parse) -> decltype(parse(reply)) {
    if (auto r = parse(reply)) return r;
    if (auto block = extract_fenced_json(reply))
        if (auto r = parse(*block)) return r;
    auto open = reply.find('{');
    auto close = reply.rfind('}');
    if (open != std::string_view::npos && close != std::string_view::npos && close >= open)
        if (auto r = parse(reply.substr(open, close - open + 1))) return r;
    return fail(unreadable_reply_error(reply));
}

}  // namespace zn::deepseek
