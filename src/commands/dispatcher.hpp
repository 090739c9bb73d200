#pragma once
// The one entry through which the user interface (and the tests) reach the
// back end: a table of named commands. A call is settled exactly once, with a
// JSON value or with a rejection text.
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "platform/opener.hpp"
#include "progress/progress.hpp"

namespace zn::commands {

// A settled call: the answer (records keep their field order) or the rejection text.
using Answer = std::expected<nlohmann::ordered_json, std::string>;
using Reply = std::function<void(Answer)>;

// One call as the shell delivers it.
struct Call {
    std::string name;
    // The arguments object; a binary value stands for a raw-bytes payload.
    nlohmann::json args;
    // Where the events of started jobs go. It must outlive every job started
    // through it (the shell's sink lives as long as the process).
    EventSink* events = nullptr;
    // Opens files and addresses for the opening commands; none means the desktop's own.
    platform::Opener* opener = nullptr;
};

enum class CommandKind {
    Immediate,  // runs and answers before handle_invoke returns
    Starting,   // like Immediate, but only starts detached work
    Async,      // moved whole onto a thread of its own; answers when done
    // Immediate commands that wait for a child process: they run one after the
    // other, in the order called, on one worker thread, so the caller (the
    // thread that owns the windows) never waits on a child.
    Serial,
};

using Handler = std::function<Result<nlohmann::ordered_json>(const Call&)>;

struct Command {
    CommandKind kind;
    Handler run;
};

using CommandTable = std::map<std::string, Command, std::less<>>;

// Every command, by its exact name.
const CommandTable& command_table();

// Settles the call through `reply` (now, or later for asynchronous commands)
// and answers true; answers false for an unknown name and leaves the call
// unsettled (the shell then rejects it with command_not_found_text).
bool handle_invoke(std::string name, nlohmann::json args, EventSink& events, Reply reply);
bool handle_invoke(Call call, Reply reply);

// "Command {} not found".
std::string command_not_found_text(std::string_view name);

// Calls a command and waits for its answer; an unknown name is rejected with
// command_not_found_text. For in-process callers and tests.
Answer invoke_and_wait(std::string name, nlohmann::json args, EventSink& events);
Answer invoke_and_wait(Call call);

// Turns a body's result into the call's outcome.
Answer settle(const Result<nlohmann::ordered_json>& r);

// The answer as the shell hands it to the page: compact JSON.
std::string answer_json_text(const nlohmann::ordered_json& answer);

// The opener of a call: its own, else the desktop's.
platform::Opener& opener_of(const Call& call);

}  // namespace zn::commands
