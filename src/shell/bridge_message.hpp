#pragma once
// The messages between the page's bridge module and the shell. The page posts
// a JSON text to one of two handlers: "invoke" with {cmd, args} for a named
// command, "shell" with {op, ...} for the shell's own operations (emit,
// close, dialogs). Every message is answered with a JSON text: {"ok": value}
// or {"err": text}.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "core/error.hpp"

namespace zn::shell {

struct InvokeMessage {
    std::string cmd;
    nlohmann::json args;  // an empty object when the page sent none
};
Result<InvokeMessage> decode_invoke_message(std::string_view text);

struct ShellMessage {
    std::string op;
    nlohmann::json body;  // the whole message
};
Result<ShellMessage> decode_shell_message(std::string_view text);

std::string encode_reply(const commands::Answer& answer);

// An event name: letters, digits and "-/:_", as the page may name one.
bool valid_event_name(std::string_view name);

}  // namespace zn::shell
