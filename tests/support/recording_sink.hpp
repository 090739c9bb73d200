#pragma once
// An EventSink that records every event and lets a test wait for one.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "progress/progress.hpp"

namespace zn::test {

struct RecordedEvent {
    std::string name;
    nlohmann::ordered_json payload;
};

class RecordingSink : public EventSink {
public:
    // Runs on the emitting thread before the event is recorded (to steer a job mid-way).
    std::function<void(const RecordedEvent&)> on_event;

    void emit(std::string_view event, const std::string& payload) override {
        RecordedEvent e{std::string(event), nlohmann::ordered_json::parse(payload)};
        if (on_event) on_event(e);
        std::lock_guard lock(mu_);
        events_.push_back(std::move(e));
        cv_.notify_all();
    }

    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(mu_);
        return events_;
    }

    // Waits until an event with this name arrives (true) or the time runs out (false).
    bool wait_for(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, limit, [&] {
            for (const auto& e : events_)
                if (e.name == name) return true;
            return false;
        });
    }

    // Waits for the job's end event ("phase://finished" or "phase://error").
    bool wait_for_end(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, limit, [&] {
            for (const auto& e : events_)
                if (e.name == "phase://finished" || e.name == "phase://error") return true;
            return false;
        });
    }

    std::vector<RecordedEvent> named(const std::string& name) const {
        std::vector<RecordedEvent> out;
        for (const auto& e : events())
            if (e.name == name) out.push_back(e);
        return out;
    }

    // The "msg" of every "phase://progress" event, in order.
    std::vector<std::string> progress_messages() const {
        std::vector<std::string> out;
        for (const auto& e : named("phase://progress")) out.push_back(e.payload["msg"].get<std::string>());
        return out;
    }

private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<RecordedEvent> events_;
};

}  // namespace zn::test
