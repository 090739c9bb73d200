#pragma once
// What tells that a file's content may have changed without reading it: its
// path, its identity on disk, its size and its modification time.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

namespace zn::fs {

struct FileStamp {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_ns = 0;  // to the nanosecond
    auto tie() const { return std::tie(path, dev, ino, size, mtime_ns); }
    bool operator==(const FileStamp& o) const { return tie() == o.tie(); }
    bool operator<(const FileStamp& o) const { return tie() < o.tie(); }
};

// None when the file cannot be looked at.
std::optional<FileStamp> file_stamp(const std::filesystem::path& p);

}  // namespace zn::fs
