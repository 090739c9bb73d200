#pragma once
// One writer at a time for a stored file that is read, changed and written
// back: an exclusive flock on "<file>.lock" beside it. The lock file is never
// removed (removing it would let two writers lock two different files). The
// lock holds across processes and, since each holder opens the file anew,
// across threads of one process too; the system drops it when its process ends.
#include <filesystem>

#include "core/error.hpp"

namespace zn::fs {

class FileLock {
public:
    // Waits for the lock of `file`; its folder must exist. AppError::Io when
    // the lock file cannot be opened or locked.
    static Result<FileLock> acquire(const std::filesystem::path& file);

    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// "<file>.lock".
std::filesystem::path lock_file_of(const std::filesystem::path& file);

}  // namespace zn::fs
