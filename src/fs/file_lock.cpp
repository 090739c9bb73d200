#include "fs/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "fs/disk_space.hpp"

namespace zn::fs {

std::filesystem::path lock_file_of(const std::filesystem::path& file) {
    auto lock = file;
    lock += ".lock";
    return lock;
}

Result<FileLock> FileLock::acquire(const std::filesystem::path& file) {
    const auto lock = lock_file_of(file);
    auto failure = [&] { return fail(io_failure(std::error_code(errno, std::generic_category()), lock)); };
    // Read-only is enough to lock, and opens a lock file another user made.
    int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return failure();
    int rc;
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        auto e = failure();
        ::close(fd);
        return e;
    }
    return FileLock(fd);
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace zn::fs
