#include "pipeline/work/run_temp_dir.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "fs/disk_space.hpp"
#include "logging/log.hpp"
#include "pipeline/work/work_folder.hpp"
#include "text/utf8.hpp"
#include "text/uuid.hpp"

namespace zn::pipeline {

namespace {

constexpr const char* kLockFile = ".lock";

bool lock_fd(int fd, int how) {
    int rc;
    while ((rc = ::flock(fd, how)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

// Claiming, clearing and leaving happen one at a time per work folder (across
// processes): a run's folder is never seen half made, and the root is not
// removed under a run that is about to make its folder in it.
class WorkFolderLock {
public:
    explicit WorkFolderLock(const fs::path& work) : fd_(::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) lock_fd(fd_, LOCK_EX);
    }
    WorkFolderLock(const WorkFolderLock&) = delete;
    WorkFolderLock& operator=(const WorkFolderLock&) = delete;
    ~WorkFolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_;
};

// A folder whose run has ended: its lock is free, or it has none (a stray file counts too).
bool ended_run(const fs::path& entry) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(entry, ec))) return true;
    int fd = ::open((entry / kLockFile).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return true;
    const bool free = lock_fd(fd, LOCK_EX | LOCK_NB);
    ::close(fd);
    return free;
}

void clear_ended_runs(const fs::path& root) {
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!ended_run(it->path())) continue;
        if (auto removed = remove_tree_nofollow(it->path()); !removed)
            logging::warn("zentrik_lib::pipeline", "清理临时目录失败",
                          {{"dir", text::path_to_text(it->path())}, {"error", app_error_text(removed.error())}});
    }
}

}  // namespace

Result<RunTempDir> RunTempDir::claim(const fs::path& work_dir, std::string_view root_name) {
    const fs::path root = work_dir / fs::path(std::string(root_name));
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return fail(zn::fs::io_failure(ec, root));
    const WorkFolderLock serial(work_dir);
    fs::create_directories(root, ec);  // again: a run that ended meanwhile may have removed it
    if (ec) return fail(zn::fs::io_failure(ec, root));
    clear_ended_runs(root);

    const fs::path dir = root / text::uuid_v4_simple();
    if (!fs::create_directory(dir, ec)) return fail(zn::fs::io_failure(ec, dir));
    const fs::path lock = dir / kLockFile;
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || !lock_fd(fd, LOCK_EX | LOCK_NB)) {
        auto failure = zn::fs::io_failure(std::error_code(errno, std::generic_category()), lock);
        if (fd >= 0) ::close(fd);
        (void)remove_tree_nofollow(dir);
        return fail(failure);
    }
    return RunTempDir(work_dir, dir, fd);
}

RunTempDir::RunTempDir(RunTempDir&& other) noexcept
    : work_(std::move(other.work_)), dir_(std::move(other.dir_)), lock_fd_(other.lock_fd_) {
    other.dir_.clear();
    other.lock_fd_ = -1;
}

RunTempDir::~RunTempDir() {
    if (lock_fd_ < 0) return;
    const WorkFolderLock serial(work_);
    if (auto removed = remove_tree_nofollow(dir_); !removed)
        logging::warn("zentrik_lib::pipeline", "清理临时目录失败",
                      {{"dir", text::path_to_text(dir_)}, {"error", app_error_text(removed.error())}});
    ::close(lock_fd_);
    std::error_code ec;
    fs::remove(dir_.parent_path(), ec);  // fails, as it should, while another run works there
}

}  // namespace zn::pipeline
