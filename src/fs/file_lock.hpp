#pragma once
// One writer at a time for a stored file that is read, changed and written
// back: the process's own lock of the file, then an exclusive flock on
// "<file>.lock" beside it. The lock file is never removed (removing it would
// let two writers lock two different files). The system drops the flock when
// its process ends.
//
// Locks hold on network file systems: a lock file is opened for reading and
// writing (an NFS client emulates flock with a byte-range lock, and an
// exclusive one needs a descriptor open for writing), read-only only where
// writing it is refused. Where the system still refuses the lock (no lock
// service, a file system without locks) the holder goes on under the
// process's own lock alone, and the log says so once per file: a change lost
// between two processes is a smaller harm than a program that cannot start.
#include <filesystem>

#include "core/error.hpp"

namespace zn::fs {

class FileLock {
public:
    // Waits for the lock of `file`; its folder must exist. AppError::Io only
    // when the lock file cannot be opened.
    static Result<FileLock> acquire(const std::filesystem::path& file);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Whether other processes are kept out too (false where the system refused the lock).
    bool across_processes() const { return across_processes_; }

    struct Own;  // the process's own lock of one file

private:
    FileLock(int fd, Own* own, bool across_processes) : fd_(fd), own_(own), across_processes_(across_processes) {}
    int fd_ = -1;
    Own* own_ = nullptr;
    bool across_processes_ = false;
};

// "<file>.lock".
std::filesystem::path lock_file_of(const std::filesystem::path& file);

// The pieces, for locks that are not a stored file's (a run's temporary folder).

// Opens a lock file (created when `create`) for reading and writing,
// read-only where writing it is refused (a lock file another user made).
// -1 with errno set when it cannot be opened.
int open_lock_file(const std::filesystem::path& lock, bool create);

enum class TryLock { Held, Busy, Refused };
// An exclusive flock on `fd` without waiting: Held, Busy (another holder) or
// Refused (the system does not lock this file; errno says why).
TryLock try_lock(int fd);

// Logs, once per lock file, that the system refused its lock (`err`).
void warn_lock_refused(const std::filesystem::path& lock, int err);

}  // namespace zn::fs
