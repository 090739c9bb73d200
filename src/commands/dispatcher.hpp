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

#include "error.hpp"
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
};

enum class CommandKind {
    Immediate,  // runs and answers before handle_invoke returns
    Starting,   // like Immediate, but only starts detached work
    Async,      // moved whole onto a thread of its own; answers when done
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

// "Command {} not found".
std::string command_not_found_text(std::string_view name);

// Calls a command and waits for its answer; an unknown name is rejected with
// command_not_found_text. For in-process callers and tests.
Answer invoke_and_wait(std::string name, nlohmann::json args, EventSink& events);

// Turns a body's result into the call's outcome.
Answer settle(const Result<nlohmann::ordered_json>& r);

}  // namespace zn::commands
