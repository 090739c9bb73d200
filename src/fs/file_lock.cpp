/*
 * Gives exclusive use of a file through a sibling ".lock" file, both between threads of this
 * process and between processes. acquire opens or creates the lock file and waits on an in-process
 * flag shared by every FileLock on the same device and inode. It then takes a blocking flock. If
 * the system refuses flock, the lock still holds within the process, and a warning is logged once
 * per lock file. The destructor closes the descriptor, which releases the flock, then clears the
 * flag and wakes one waiter.
 */
#include "fs/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "fs/disk_space.hpp"
#include "logging/log.hpp"
#include "text/utf8.hpp"

namespace zn::fs {

// Not a mutex: a holder may be moved to another thread and release it there.
struct FileLock::Own {
    std::mutex mu;
    std::condition_variable cv;
    // True while some FileLock in this process holds this lock file; it is guarded by mu.
    bool held = false;
};

namespace {

// One per lock file (by device and inode, however its path is spelt), kept for the process's life.
FileLock::Own& own_lock_of(const struct stat& st) {
    static std::mutex mu;
    // Never deleted, so the references handed out stay valid during exit, and std::map nodes do
    // not move when others are inserted.
    static auto* locks = new std::map<std::pair<dev_t, ino_t>, FileLock::Own>;
    std::lock_guard guard(mu);
    // operator[] creates the entry on first use.
    return (*locks)[{st.st_dev, st.st_ino}];
}

}  // namespace

std::filesystem::path lock_file_of(const std::filesystem::path& file) {
    auto lock = file;
    lock += ".lock";
    return lock;
}

int open_lock_file(const std::filesystem::path& lock, bool create) {
    // O_NOFOLLOW refuses a symbolic link at the lock path; umask filters the 0666 mode.
    int fd = ::open(lock.c_str(), O_RDWR | (create ? O_CREAT : 0) | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only permission and read-only failures are retried; any other failure returns -1 with errno
    // as open set it.
    if (fd >= 0 || (errno != EACCES && errno != EROFS)) return fd;
    const int refused = errno;
    // Without O_CREAT: a sticky shared folder refuses that on another user's file even read-only.
    fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Restores the first errno so that the caller reports why the read-write open failed.
    if (fd < 0) errno = refused;
    return fd;
}

TryLock try_lock(int fd) {
    int rc;
    // Retries when a signal interrupts the call.
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) return TryLock::Held;
    // EWOULDBLOCK means another holder has the lock; any other error means the lock is refused.
    return errno == EWOULDBLOCK ? TryLock::Busy : TryLock::Refused;
}

void warn_lock_refused(const std::filesystem::path& lock, int err) {
    static std::mutex mu;
    static auto* warned = new std::set<std::string>;
    const std::string name = text::path_to_text(lock);
    {
        std::lock_guard guard(mu);
        // Only the first refusal for each lock path is warned about.
        if (!warned->insert(name).second) return;
    }
    logging::warn("zentrik_lib::fs", "系统拒绝了文件锁，改用本进程内的锁（与其他进程的写入不再互斥）",
                  {{"file", name}, {"error", std::error_code(err, std::generic_category()).message()}});
}

Result<FileLock> FileLock::acquire(const std::filesystem::path& file) {
    const auto lock = lock_file_of(file);
    // The lambda reads errno when it is called, which is why fstat's failure is built before
    // ::close can change errno.
    auto failure = [&] { return fail(io_failure(std::error_code(errno, std::generic_category()), lock)); };
    int fd = open_lock_file(lock, true);
    if (fd < 0) return failure();
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        auto e = failure();
        ::close(fd);
        return e;
    }
    Own& own = own_lock_of(st);
    {
        std::unique_lock guard(own.mu);
        // The in-process flag is taken first, so threads of this process queue here and only one
        // of them at a time blocks in flock.
        own.cv.wait(guard, [&] { return !own.held; });
        own.held = true;
    }
    int rc;
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    // When flock is refused, the lock carries on with in-process exclusion only, and the third
    // argument records whether it spans processes.
    if (rc != 0) warn_lock_refused(lock, errno);
    return FileLock(fd, &own, rc == 0);
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      own_(std::exchange(other.own_, nullptr)),
      across_processes_(other.across_processes_) {}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
    if (!own_) return;
    {
        std::lock_guard guard(own_->mu);
        own_->held = false;
    }
    // Notifies after mu is released, so the woken waiter can take the lock at once.
    own_->cv.notify_one();
}

}  // namespace zn::fs
