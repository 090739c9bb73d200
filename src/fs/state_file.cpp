/*
 * Reads files whole and writes them whole. The replacing writers fill a temporary sibling, flush
 * it to disk, set its mode and rename it over the target, so the target holds either its old bytes
 * or its new ones. write_bytes instead truncates the target in place and removes it when the write
 * fails. Every failed system call becomes AppError::Io built from errno.
 */
#include "fs/state_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "fs/disk_space.hpp"
#include "text/utf8.hpp"
#include "text/uuid.hpp"

namespace zn::fs {

namespace {

// Must run right after the failing call, before close or anything else can change errno.
AppError errno_error() { return AppError::Io(std::error_code(errno, std::generic_category())); }

}  // namespace

Status write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno_error());
        // A write that accepts nothing would loop forever, so it counts as a failure.
        if (n == 0) return fail(AppError::Io("failed to write whole buffer"));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Result<std::string> read_bytes(const std::filesystem::path& p) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno_error());
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The error is taken before close, which may overwrite errno.
            auto e = errno_error();
            ::close(fd);
            return fail(e);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

Result<std::string> read_text(const std::filesystem::path& p) {
    auto bytes = ZN_TRY(read_bytes(p));
    if (!text::is_valid_utf8(bytes)) return fail(AppError::Io("stream did not contain valid UTF-8"));
    return bytes;
}

namespace {

// Fills the open temporary file `fd`, makes it durable and renames it over `p`;
// closes `fd` in every case.
Status fill_and_rename(int fd, const std::filesystem::path& tmp, const std::filesystem::path& p,
                       std::string_view bytes, std::optional<mode_t> mode) {
    auto close_with = [&](AppError e) {
        ::close(fd);
        return fail(std::move(e));
    };
    if (auto w = write_all(fd, bytes); !w) return close_with(w.error());
    int rc;
    // The data is flushed before the rename; otherwise a crash could leave `p` naming bytes that
    // never reached the disk.
    while ((rc = ::fsync(fd)) < 0 && errno == EINTR) {
    }
    if (rc < 0) return close_with(errno_error());
    // A fixed temporary file may be left over from an earlier run with wider rights.
    if (mode && ::fchmod(fd, *mode) < 0) return close_with(errno_error());
    // Once fd is closed, later failures skip close_with; the caller removes the temporary file.
    if (::close(fd) < 0) return fail(errno_error());
    if (::rename(tmp.c_str(), p.c_str()) < 0) return fail(errno_error());
    // Make the rename itself durable; a failure here loses nothing already written.
    int dir = ::open(p.has_parent_path() ? p.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace

Status write_replace(const std::filesystem::path& p, std::string_view bytes, std::optional<mode_t> mode) {
    std::filesystem::path tmp;
    int fd = -1;
    // A secret file is created owner-only from the start, not narrowed afterwards.
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        tmp = p;
        // state.json gives state.json.<first 12 characters of a fresh uuid>.tmp. O_EXCL turns a
        // clash into EEXIST, the only error that earns another of the 16 tries.
        tmp += "." + text::uuid_v4_simple().substr(0, 12) + ".tmp";
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode ? *mode : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(errno_error());
    Status written = fill_and_rename(fd, tmp, p, bytes, mode);
    // fill_and_rename has already closed fd; only the leftover temporary name is removed. After a
    // successful rename there is nothing left to remove.
    if (!written) ::unlink(tmp.c_str());
    return written;
}

Status write_replace_through(const std::filesystem::path& p, const std::filesystem::path& tmp, std::string_view bytes,
                             std::optional<mode_t> mode) {
    // O_TRUNC without O_EXCL reuses a tmp left behind. Unlike write_replace, a failure does not
    // remove tmp.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode ? *mode : 0666);
    if (fd < 0) return fail(errno_error());
    return fill_and_rename(fd, tmp, p, bytes, mode);
}

Status write_bytes(const std::filesystem::path& p, std::string_view bytes) {
    // io_failure is given `p`, so the message names the file.
    auto failure = [&] { return fail(io_failure(std::error_code(errno, std::generic_category()), p)); };
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return failure();
    Status written = write_all(fd, bytes);
    if (!written) written = failure();  // errno is still the write's
    // A close failure only replaces a success, so the first error is the one reported.
    if (::close(fd) < 0 && written) written = failure();
    if (!written) ::unlink(p.c_str());
    return written;
}

}  // namespace zn::fs
