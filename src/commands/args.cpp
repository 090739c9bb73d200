#include "commands/args.hpp"

#include <fmt/format.h>

#include "arg_readers.hpp"
#include "json/json_write.hpp"

namespace zn::commands {

AppError invalid_args(const Call& call, std::string_view key, std::string_view detail) {
    return AppError::Message(fmt::format("invalid args `{}` for command `{}`: {}", key, call.name, detail));
}

std::string invalid_type_detail(const nlohmann::json& v, std::string_view expected) {
    std::string what;
    switch (v.type()) {
        case nlohmann::json::value_t::null: what = "null"; break;
        case nlohmann::json::value_t::boolean: what = fmt::format("boolean `{}`", v.get<bool>()); break;
        case nlohmann::json::value_t::number_unsigned:
            what = fmt::format("integer `{}`", v.get<std::uint64_t>());
            break;
        case nlohmann::json::value_t::number_integer: what = fmt::format("integer `{}`", v.get<std::int64_t>()); break;
        case nlohmann::json::value_t::number_float:
            what = fmt::format("floating point `{}`", json::number_text(v.get<double>()));
            break;
        case nlohmann::json::value_t::string: what = "string " + json::quote(v.get_ref<const std::string&>()); break;
        case nlohmann::json::value_t::array: what = "sequence"; break;
        case nlohmann::json::value_t::object: what = "map"; break;
        default: what = "bytes"; break;
    }
    return fmt::format("invalid type: {}, expected {}", what, expected);
}

Result<const nlohmann::json*> arg_value(const Call& call, std::string_view key) {
    if (call.args.is_binary())
        return fail(invalid_args(
            call, key,
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", call.name,
                        key)));
    if (call.args.is_object()) {
        auto it = call.args.find(key);
        if (it != call.args.end()) return &*it;
    }
    return fail(invalid_args(call, key, fmt::format("command {} missing required key {}", call.name, key)));
}

Result<std::string> arg_text(const Call& call, std::string_view key) {
    const nlohmann::json* v = ZN_TRY(arg_value(call, key));
    if (!v->is_string()) return fail(invalid_args(call, key, invalid_type_detail(*v, "a string")));
    return v->get<std::string>();
}

Result<std::optional<std::string>> arg_optional_text(const Call& call, std::string_view key) {
    if (call.args.is_object()) {
        auto it = call.args.find(key);
        if (it == call.args.end() || it->is_null()) return std::nullopt;
    }
    const nlohmann::json* v = ZN_TRY(arg_value(call, key));
    if (!v->is_string()) return fail(invalid_args(call, key, invalid_type_detail(*v, "a string")));
    return v->get<std::string>();
}

Result<bool> arg_flag(const Call& call, std::string_view key) {
    const nlohmann::json* v = ZN_TRY(arg_value(call, key));
    if (!v->is_boolean()) return fail(invalid_args(call, key, invalid_type_detail(*v, "a boolean")));
    return v->get<bool>();
}

namespace {

// Runs a record reader over the argument; its message becomes the detail.
template <class T, class Reader>
Result<T> read_arg(const Call& call, std::string_view key, Reader reader) {
    const nlohmann::json* v = ZN_TRY(arg_value(call, key));
    auto r = reader(*v);
    if (!r) return fail(invalid_args(call, key, r.error().text()));
    return std::move(*r);
}

}  // namespace

Result<std::vector<TimelineItem>> arg_timeline(const Call& call, std::string_view key) {
    return read_arg<std::vector<TimelineItem>>(call, key, parse_timeline_arg);
}

Result<std::vector<SubLine>> arg_lines(const Call& call, std::string_view key) {
    return read_arg<std::vector<SubLine>>(call, key, parse_sub_lines_arg);
}

Result<VoiceSource> parse_voice_source_arg(const Call& call, std::string_view key) {
    return read_arg<VoiceSource>(call, key, voice_source_from_value);
}

}  // namespace zn::commands
