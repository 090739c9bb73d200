#include "commands/dispatcher.hpp"

#include <future>
#include <thread>

#include <fmt/format.h>

#include "commands/command_modules.hpp"
#include "logging.hpp"
#include "stray_exception.hpp"

namespace zn::commands {

const CommandTable& command_table() {
    static const CommandTable table = [] {
        CommandTable t;
        register_pipeline_commands(t);
        register_setup_commands(t);
        return t;
    }();
    return table;
}

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

Answer settle(const Result<nlohmann::ordered_json>& r) {
    if (r) return *r;
    return std::unexpected(app_error_text(r.error()));
}

namespace {

// A body must not throw; should a library exception slip through anyway, the
// call is rejected with its text instead of taking the process down.
Answer run_command(const Command& cmd, const Call& call) {
    Answer answer;
    if (auto stray = catch_stray([&] { answer = settle(cmd.run(call)); })) return std::unexpected(stray_text(stray));
    return answer;
}

}  // namespace

bool handle_invoke(std::string name, nlohmann::json args, EventSink& events, Reply reply) {
    const auto& table = command_table();
    auto it = table.find(name);
    if (it == table.end()) return false;
    Call call{std::move(name), std::move(args), &events};
    const Command& cmd = it->second;
    if (cmd.kind == CommandKind::Async) {
        std::thread([&cmd, call = std::move(call), reply = std::move(reply)] {
            if (auto stray = catch_stray([&] { reply(run_command(cmd, call)); }))
                logging::warn("zentrik_lib::commands", "命令的回复未能送出", {{"error", stray_text(stray)}});
        }).detach();
        return true;
    }
    reply(run_command(cmd, call));
    return true;
}

Answer invoke_and_wait(std::string name, nlohmann::json args, EventSink& events) {
    auto done = std::make_shared<std::promise<Answer>>();
    auto answer = done->get_future();
    std::string shown = name;
    if (!handle_invoke(std::move(name), std::move(args), events, [done](Answer a) { done->set_value(std::move(a)); }))
        return std::unexpected(command_not_found_text(shown));
    return answer.get();
}

}  // namespace zn::commands
