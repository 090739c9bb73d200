/*
 * Reads typed command arguments out of a Call. arg_value finds the raw JSON under a key, read_arg
 * runs a decoder of the right kind over it, and any failure becomes an invalid_args Message naming
 * the key and the command. Plain kinds decode through json::read_value; timelines, lines, sources,
 * modes and configs use their own readers.
 */
#include "commands/args.hpp"

#include <fmt/format.h>

#include "json/arg_readers.hpp"
#include "config_store/config_json.hpp"
#include "json/json_read.hpp"

namespace zn::commands {

AppError invalid_args(const Call& call, std::string_view key, std::string_view detail) {
    return AppError::Message(fmt::format("invalid args `{}` for command `{}`: {}", key, call.name, detail));
}

Result<const nlohmann::json*> arg_value(const Call& call, std::string_view key) {
    // A bytes payload cannot hold keys, so it fails before any lookup.
    if (call.args.is_binary())
        return fail(invalid_args(
            call, key,
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", call.name,
                        key)));
    // Arguments that are neither an object nor bytes, such as an array or null, fall through to
    // the missing-key error.
    if (call.args.is_object()) {
        auto it = call.args.find(key);
        // The pointer refers into call.args and is valid only while the Call is alive.
        if (it != call.args.end()) return &*it;
    }
    return fail(invalid_args(call, key, fmt::format("command {} missing required key {}", call.name, key)));
}

namespace {

// Runs a reader over the argument; its message becomes the detail.
template <class T, class Reader>
Result<T> read_arg(const Call& call, std::string_view key, Reader reader) {
    const nlohmann::json* v = ZN_TRY(arg_value(call, key));
    auto r = reader(*v);
    // The reader's own error text becomes the detail part of the message.
    if (!r) return fail(invalid_args(call, key, r.error().text()));
    return std::move(*r);
}

template <class T>
Result<T> read_plain(const Call& call, std::string_view key) {
    return read_arg<T>(call, key, [](const nlohmann::json& v) { return json::read_value<T>(v); });
}

}  // namespace

Result<std::string> arg_text(const Call& call, std::string_view key) { return read_plain<std::string>(call, key); }

Result<std::optional<std::string>> arg_optional_text(const Call& call, std::string_view key) {
    bool present = call.args.is_object() && call.args.contains(key);
    // An absent key gives none without running the reader, but a bytes payload still goes through
    // read_plain and fails with the bytes text; a present null is decoded by the optional reader.
    if (!present && !call.args.is_binary()) return std::nullopt;
    return read_plain<std::optional<std::string>>(call, key);
}

Result<bool> arg_flag(const Call& call, std::string_view key) { return read_plain<bool>(call, key); }
Result<double> arg_number(const Call& call, std::string_view key) { return read_plain<double>(call, key); }
Result<std::uint64_t> arg_index(const Call& call, std::string_view key) { return read_plain<std::uint64_t>(call, key); }
Result<std::uint32_t> arg_count(const Call& call, std::string_view key) { return read_plain<std::uint32_t>(call, key); }

Result<nlohmann::json> arg_json(const Call& call, std::string_view key) {
    const nlohmann::json* v = ZN_TRY(arg_value(call, key));
    // Returns a copy of the value, so it outlives the Call.
    return *v;
}

Result<std::vector<TimelineItem>> arg_timeline(const Call& call, std::string_view key) {
    return read_arg<std::vector<TimelineItem>>(call, key, parse_timeline_arg);
}

Result<std::vector<SubLine>> arg_lines(const Call& call, std::string_view key) {
    return read_arg<std::vector<SubLine>>(call, key, parse_sub_lines_arg);
}

Result<VoiceSource> parse_voice_source_arg(const Call& call, std::string_view key) {
    return read_arg<VoiceSource>(call, key, voice_source_from_value);
}

Result<VoiceMode> arg_mode(const Call& call, std::string_view key) {
    return read_arg<VoiceMode>(call, key, voice_mode_from_value);
}

Result<AppConfig> arg_config(const Call& call, std::string_view key) {
    return read_arg<AppConfig>(call, key, app_config_from_value);
}

}  // namespace zn::commands
