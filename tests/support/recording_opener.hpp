#pragma once
// An Opener that records what the commands ask it to open instead of starting
// any program. It can fail like a missing opener program, and hold every
// request until a test opens its gate.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/opener.hpp"
#include "text/utf8.hpp"

namespace zn::test {

class RecordingOpener : public platform::Opener {
public:
    struct Request {
        std::string what;    // "reveal", "open_file" or "open_url"
        std::string target;  // the path or address
        bool operator==(const Request&) const = default;
    };

    // When set, open_file and open_url fail with this system reason.
    std::optional<std::string> failure;

    void reveal(const std::filesystem::path& p) override { record("reveal", text::path_to_text(p)); }
    Status open_file(const std::filesystem::path& p) override {
        record("open_file", text::path_to_text(p));
        if (failure) return fail(AppError::Io(*failure));
        return {};
    }
    Status open_url(const std::string& url) override {
        record("open_url", url);
        if (failure) return fail(AppError::Io(*failure));
        return {};
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mu_);
        return requests_;
    }

    // Requests wait until open_gate() (they start held when hold() was called).
    void hold() {
        std::lock_guard lock(mu_);
        held_ = true;
    }
    void open_gate() {
        std::lock_guard lock(mu_);
        held_ = false;
        cv_.notify_all();
    }

private:
    void record(const char* what, std::string target) {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return !held_; });
        requests_.push_back({what, std::move(target)});
    }

    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool held_ = false;
    std::vector<Request> requests_;
};

}  // namespace zn::test
