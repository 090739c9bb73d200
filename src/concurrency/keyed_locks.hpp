#pragma once
// One mutex per key, made on first use and kept: work on one key (one file)
// runs one at a time while work on other keys goes on.
#include <map>
#include <mutex>
#include <string>

namespace zn::concurrency {

class KeyedLocks {
public:
    std::unique_lock<std::mutex> lock(const std::string& key) {
        std::mutex* m;
        {
            std::lock_guard guard(mu_);
            m = &locks_[key];  // map nodes never move
        }
        return std::unique_lock(*m);
    }

private:
    std::mutex mu_;
    std::map<std::string, std::mutex> locks_;
};

}  // namespace zn::concurrency
