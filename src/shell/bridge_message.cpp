/*
 * Turns the page's posted JSON texts into typed messages and turns command answers into reply
 * texts. Both decoders first require a JSON object, then a string member naming the command or op.
 * Each failure becomes an error result carrying a message text. A reply wraps a success value
 * under "ok" or a quoted error text under "err".
 */
#include "shell/bridge_message.hpp"

#include <algorithm>
#include <cctype>

#include "json/json_write.hpp"

namespace zn::shell {

namespace {

Result<nlohmann::json> parse_object(std::string_view text) {
    // With exceptions off, malformed text yields a discarded value, which is not an object, so it
    // is refused just like an array or a number.
    auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return fail(AppError::Message("桥接消息不是 JSON 对象"));
    return doc;
}

Result<std::string> text_member(const nlohmann::json& doc, const char* key) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return fail(AppError::Message(std::string("桥接消息缺少文本字段 ") + key));
    return it->get<std::string>();
}

}  // namespace

Result<InvokeMessage> decode_invoke_message(std::string_view text) {
    nlohmann::json doc = ZN_TRY(parse_object(text));
    InvokeMessage m;
    m.cmd = ZN_TRY(text_member(doc, "cmd"));
    auto args = doc.find("args");
    // A missing or null "args" becomes {}; any other value, even a non-object, is kept as sent.
    m.args = args == doc.end() || args->is_null() ? nlohmann::json::object() : std::move(*args);
    return m;
}

Result<ShellMessage> decode_shell_message(std::string_view text) {
    nlohmann::json doc = ZN_TRY(parse_object(text));
    ShellMessage m;
    m.op = ZN_TRY(text_member(doc, "op"));
    // The whole object, "op" included, is kept so each operation can read its own members.
    m.body = std::move(doc);
    return m;
}

std::string encode_reply(const commands::Answer& answer) {
    if (answer) return "{\"ok\":" + commands::answer_json_text(*answer) + "}";
    return "{\"err\":" + json::quote(answer.error()) + "}";
}

bool valid_event_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
    });
}

}  // namespace zn::shell
