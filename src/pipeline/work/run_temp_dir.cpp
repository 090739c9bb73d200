#include "pipeline/work/run_temp_dir.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "fs/disk_space.hpp"
#include "fs/file_lock.hpp"
#include "logging/log.hpp"
#include "pipeline/work/work_folder.hpp"
#include "text/utf8.hpp"
#include "text/uuid.hpp"

namespace zn::pipeline {

namespace {

constexpr const char* kLockFile = ".lock";
constexpr const char* kClaims = ".temp";  // its lock file, "<work folder>/.temp.lock", serializes the claims

// Claiming, clearing and leaving happen one at a time per work folder (across
// processes): a run's folder is never seen half made, and the root is not
// removed under a run that is about to make its folder in it. A lock file, not
// the folder itself: an NFS client refuses an exclusive lock on a descriptor
// not open for writing, and a folder opens read-only.
std::optional<zn::fs::FileLock> lock_work_folder(const fs::path& work) {
    auto lock = zn::fs::FileLock::acquire(work / kClaims);
    if (!lock) return std::nullopt;
    return std::move(*lock);
}

bool across_processes(const std::optional<zn::fs::FileLock>& lock) { return lock && lock->across_processes(); }

// A folder whose run has ended: its lock is free, or (while claims are kept
// out) it has none; a stray file counts too. Where the lock is refused or
// cannot be opened, whether its run goes on cannot be told, and the folder is
// kept: a leftover is a smaller harm than a live run's files gone.
bool ended_run(const fs::path& entry, bool serialized) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(entry, ec))) return true;
    int fd = zn::fs::open_lock_file(entry / kLockFile, false);
    // Without the serial lock a folder without its lock may be a claim of another process, half made.
    if (fd < 0) return errno == ENOENT && serialized;
    const bool free = zn::fs::try_lock(fd) == zn::fs::TryLock::Held;
    ::close(fd);
    return free;
}

void clear_ended_runs(const fs::path& root, bool serialized) {
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!ended_run(it->path(), serialized)) continue;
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
    const auto serial = lock_work_folder(work_dir);
    fs::create_directories(root, ec);  // again: a run that ended meanwhile may have removed it
    if (ec) return fail(zn::fs::io_failure(ec, root));
    clear_ended_runs(root, across_processes(serial));

    const fs::path dir = root / text::uuid_v4_simple();
    if (!fs::create_directory(dir, ec)) return fail(zn::fs::io_failure(ec, dir));
    const fs::path lock = dir / kLockFile;
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    auto give_up = [&](int err) {
        auto failure = zn::fs::io_failure(std::error_code(err, std::generic_category()), lock);
        if (fd >= 0) ::close(fd);
        (void)remove_tree_nofollow(dir);
        return fail(failure);
    };
    if (fd < 0) return give_up(errno);
    switch (zn::fs::try_lock(fd)) {
        case zn::fs::TryLock::Held:
            break;
        case zn::fs::TryLock::Refused:  // the run goes on; other runs, refused the same way, keep its folder
            zn::fs::warn_lock_refused(lock, errno);
            break;
        case zn::fs::TryLock::Busy:  // a run that cannot keep claims out probed it, and may remove it
            return give_up(EWOULDBLOCK);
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
    const auto serial = lock_work_folder(work_);
    // Closed first: an NFS client keeps a removed file that is still open under
    // another name, and the folder would stay behind with it.
    ::close(lock_fd_);
    if (auto removed = remove_tree_nofollow(dir_); !removed)
        logging::warn("zentrik_lib::pipeline", "清理临时目录失败",
                      {{"dir", text::path_to_text(dir_)}, {"error", app_error_text(removed.error())}});
    std::error_code ec;
    fs::remove(dir_.parent_path(), ec);  // fails, as it should, while another run works there
}

}  // namespace zn::pipeline
