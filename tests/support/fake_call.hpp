#pragma once
// The answer channel of one command call, for tests: records every resolve and
// reject it receives and lets a test wait for the first. And the plain call of
// a command whose events nobody looks at.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "support/recording_sink.hpp"

namespace zn::test {

class FakeCall {
public:
    // The channel to hand to handle_invoke; it may outlive this object.
    commands::Reply reply() {
        return [s = state_](commands::Answer a) {
            std::lock_guard lock(s->mu);
            s->answers.push_back(std::move(a));
            s->cv.notify_all();
        };
    }

    // Settled so far (a call must be settled exactly once).
    std::size_t settle_count() const {
        std::lock_guard lock(state_->mu);
        return state_->answers.size();
    }

    // The first outcome, waiting for it up to `limit`; none when it never came.
    std::optional<commands::Answer> wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        std::unique_lock lock(state_->mu);
        if (!state_->cv.wait_for(lock, limit, [&] { return !state_->answers.empty(); })) return std::nullopt;
        return state_->answers.front();
    }

private:
    struct State {
        mutable std::mutex mu;
        std::condition_variable cv;
        std::vector<commands::Answer> answers;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Calls a command and waits for its answer; its events go to a sink of its own.
inline commands::Answer call(const std::string& name, nlohmann::json args) {
    RecordingSink sink;
    return commands::invoke_and_wait(name, std::move(args), sink);
}

}  // namespace zn::test
