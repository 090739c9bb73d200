#include "support/small_disk.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace zn::test {

namespace fs = std::filesystem;

namespace {

// Keeps this namespace's mounts out of the others. In a chroot the root is
// often no mount of its own (that call fails), so the nearest mount above the
// disk is made private instead: the disk's own mount is made below it.
bool own_mount_namespace(const fs::path& at) {
    if (std::getenv("ZNTK_TEST_NO_MOUNT") || ::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return true;
    for (fs::path p = fs::absolute(at).parent_path();; p = p.parent_path()) {
        if (::mount(nullptr, p.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return true;
        if (p == p.root_path()) return false;
    }
}

// Appends `chunk`-sized blocks to `fd` until the disk refuses one.
void write_until_full(int fd, std::size_t chunk) {
    const std::vector<char> block(chunk, 'f');
    for (;;) {
        ssize_t n = ::write(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == ENOSPC) return;
        if (n <= 0) throw std::runtime_error("filling the disk: " + std::string(std::strerror(errno)));
    }
}

}  // namespace

bool mount_small_disk(const fs::path& at, std::uint64_t bytes, bool again) {
    static const bool own_namespace = own_mount_namespace(at);
    if (!own_namespace) return false;
    fs::create_directories(at);
    const std::string size = fmt::format("size={}", bytes);
    return ::mount("tmpfs", at.c_str(), "tmpfs", again ? MS_REMOUNT : 0, size.c_str()) == 0;
}

void fill_disk(const fs::path& folder, int pages) {
    const fs::path filler = folder / "filler";
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("filling the disk: cannot open " + filler.string());
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Large blocks first, then single pages, so the last page is taken too.
    write_until_full(fd, 64 * page);
    write_until_full(fd, page);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const off_t keep = size - static_cast<off_t>(pages) * static_cast<off_t>(page);
    const int rc = ::ftruncate(fd, keep > 0 ? keep : 0);
    ::close(fd);
    if (rc != 0) throw std::runtime_error("filling the disk: cannot give back " + std::to_string(pages) + " pages");
}

}  // namespace zn::test
