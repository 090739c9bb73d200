#pragma once
// A value read from a file, remembered within the process for as long as the
// file keeps its stamp (path, identity, size, modification time), so work
// that is the same every time a file is opened is done once per state of it.
#include <filesystem>
#include <map>
#include <mutex>

#include "fs/file_stamp.hpp"

namespace zn::fs {

template <class Value>
class StampedMemo {
public:
    // The value remembered for the file as it is now, else `read(p)`, which
    // answers something that tests true when it holds a Value (an optional, a
    // Result). What is read is remembered only when the file kept its stamp
    // while it was read; a file that cannot be looked at is read all the same.
    template <class Read>
    auto get(const std::filesystem::path& p, Read&& read) -> decltype(read(p)) {
        const auto before = file_stamp(p);
        if (before) {
            std::lock_guard lock(mu_);
            if (auto it = values_.find(*before); it != values_.end()) return it->second;
        }
        auto value = read(p);
        if (value && before && file_stamp(p) == before) {
            std::lock_guard lock(mu_);
            values_.insert_or_assign(*before, *value);
        }
        return value;
    }

private:
    std::mutex mu_;
    std::map<FileStamp, Value> values_;
};

}  // namespace zn::fs
