/*
 * Routes named calls from the shell to command bodies and settles each call once. command_table
 * builds the map once from every module. handle_invoke looks up the name and, by the command's
 * kind, runs the body on the caller's thread, on a new detached thread, or on one worker that
 * lives for the whole process and serves Serial commands in call order. run_command turns a body's
 * Result, or an exception that slips out, into an Answer. invoke_and_wait wraps handle_invoke with
 * a promise so that in-process callers block until the reply comes.
 */
#include "commands/dispatcher.hpp"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "commands/command_modules.hpp"
#include "json/json_write.hpp"
#include "logging/log.hpp"
#include "core/stray_exception.hpp"

namespace zn::commands {

const CommandTable& command_table() {
    // A function-local static is built on first use, with thread-safe initialization, so every
    // later call sees the same table. emplace keeps the first entry when two modules register the
    // same name.
    static const CommandTable table = [] {
        CommandTable t;
        register_pipeline_commands(t);
        register_config_commands(t);
        register_media_commands(t);
        register_open_commands(t);
        register_voice_commands(t);
        register_window_commands(t);
        register_setup_commands(t);
        register_preview_commands(t);
        return t;
    }();
    return table;
}

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

// An error becomes its display text through app_error_text; a success passes its JSON through
// unchanged.
Answer settle(const Result<nlohmann::ordered_json>& r) {
    if (r) return *r;
    return std::unexpected(app_error_text(r.error()));
}

std::string answer_json_text(const nlohmann::ordered_json& answer) { return json::dump(answer); }

platform::Opener& opener_of(const Call& call) { return call.opener ? *call.opener : platform::system_opener(); }

namespace {

// A body must not throw; should a library exception slip through anyway, the
// call is rejected with its text instead of taking the process down.
Answer run_command(const Command& cmd, const Call& call) {
    Answer answer;
    // answer is overwritten only when the body returns. If the body throws, the stray exception's
    // text is returned in its place.
    if (auto stray = catch_stray([&] { answer = settle(cmd.run(call)); })) return std::unexpected(stray_text(stray));
    return answer;
}

// The one worker thread of the Serial commands: a queue served in order.
// It lives as long as the process (never destroyed, so no exit-time teardown
// races a running command).
class SerialWorker {
public:
    // The thread is started lazily, under the same lock as the first push, so only one serve loop
    // ever exists.
    void post(std::function<void()> job) {
        std::lock_guard lock(mu_);
        if (!started_) {
            std::thread([this] { serve(); }).detach();
            started_ = true;
        }
        jobs_.push_back(std::move(job));
        cv_.notify_one();
    }

private:
    void serve() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mu_);
                // The predicate guards against spurious wakeups. The job runs after the lock is
                // released, so post can queue more work while it runs.
                cv_.wait(lock, [&] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool started_ = false;
};

SerialWorker& serial_worker() {
    // Allocated and never deleted, so no static destructor runs at exit while the detached serve
    // thread may still be using the mutex or the queue.
    static auto* worker = new SerialWorker;
    return *worker;
}

}  // namespace

bool handle_invoke(Call call, Reply reply) {
    const auto& table = command_table();
    auto it = table.find(call.name);
    if (it == table.end()) return false;
    const Command& cmd = it->second;
    // Starting bodies only launch detached work and answer at once, so they run inline like
    // Immediate ones.
    if (cmd.kind == CommandKind::Immediate || cmd.kind == CommandKind::Starting) {
        reply(run_command(cmd, call));
        return true;
    }
    // Off the caller's thread, a reply that throws must not end the process.
    auto job = [&cmd, call = std::move(call), reply = std::move(reply)] {
        if (auto stray = catch_stray([&] { reply(run_command(cmd, call)); }))
            logging::warn("zentrik_lib::commands", "命令的回复未能送出", {{"error", stray_text(stray)}});
    };
    // Any other kind, which is Serial, is queued on the single worker.
    if (cmd.kind == CommandKind::Async) std::thread(std::move(job)).detach();
    else serial_worker().post(std::move(job));
    return true;
}

bool handle_invoke(std::string name, nlohmann::json args, EventSink& events, Reply reply) {
    return handle_invoke(Call{std::move(name), std::move(args), &events}, std::move(reply));
}

Answer invoke_and_wait(Call call) {
    auto done = std::make_shared<std::promise<Answer>>();
    auto answer = done->get_future();
    // The name is copied before call is moved away, so the not-found text can still show it.
    std::string shown = call.name;
    // The promise is shared so the reply keeps it alive when it runs on another thread. get() then
    // blocks until the reply sets the value.
    if (!handle_invoke(std::move(call), [done](Answer a) { done->set_value(std::move(a)); }))
        return std::unexpected(command_not_found_text(shown));
    return answer.get();
}

Answer invoke_and_wait(std::string name, nlohmann::json args, EventSink& events) {
    return invoke_and_wait(Call{std::move(name), std::move(args), &events});
}

}  // namespace zn::commands
