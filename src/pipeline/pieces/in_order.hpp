#pragma once
// Reports items once each and in their order, however they finish: item i is
// reported as soon as it and every item before it are done. Not thread-safe:
// callers serialize done().
#include <cstddef>
#include <functional>
#include <vector>

namespace zn::pipeline {

class InOrder {
public:
    InOrder(std::size_t count, std::function<void(std::size_t)> report)
        : done_(count, false), report_(std::move(report)) {}

    void done(std::size_t i) {
        done_.at(i) = true;
        while (next_ < done_.size() && done_[next_]) report_(next_++);
    }

private:
    std::vector<bool> done_;
    std::function<void(std::size_t)> report_;
    std::size_t next_ = 0;
};

}  // namespace zn::pipeline
