/*
 * Answers how much room is left on the disk holding a folder and words the failures of running
 * out. A path that does not exist yet resolves to its nearest existing parent before stat or
 * statvfs, so these checks work on work folders not yet made. check_free_space groups needs by
 * device and sums their bytes. It refuses at the first disk, in order of first mention, whose
 * known room is below its sum.
 */
#include "fs/disk_space.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <map>

#include <fmt/format.h>

#include "text/utf8.hpp"

namespace zn::fs {

namespace stdfs = std::filesystem;

namespace {

// The folder itself or its nearest parent that exists (a work folder may not be made yet).
std::optional<stdfs::path> existing_folder(const stdfs::path& folder) {
    // An empty path means the current folder.
    stdfs::path p = folder.empty() ? stdfs::path(".") : folder;
    for (;;) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) return p;
        // Reaching "." without finding anything means there is nothing to report.
        if (p == ".") return std::nullopt;
        // A relative path without a parent steps to ".", so "a/b" goes to "a" and then to ".".
        stdfs::path parent = p.has_parent_path() ? p.parent_path() : stdfs::path(".");
        // The root is its own parent, and this check stops the loop there.
        if (parent == p) return std::nullopt;
        p = parent;
    }
}

std::optional<dev_t> device_of(const stdfs::path& folder) {
    auto existing = existing_folder(folder);
    struct stat st {};
    if (!existing || ::stat(existing->c_str(), &st) != 0) return std::nullopt;
    return st.st_dev;
}

}  // namespace

std::optional<std::uint64_t> free_bytes(const stdfs::path& folder) {
    auto existing = existing_folder(folder);
    struct statvfs vfs {};
    if (!existing || ::statvfs(existing->c_str(), &vfs) != 0) return std::nullopt;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

bool on_same_disk(const stdfs::path& a, const stdfs::path& b) {
    auto da = device_of(a);
    auto db = device_of(b);
    return da && db && *da == *db;
}

std::string gigabytes_text(std::uint64_t bytes) {
    // Uses binary gigabytes: 1342177280 bytes gives "1.25 GB".
    return fmt::format("{:.2f} GB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
}

std::string disk_full_text(const stdfs::path& folder) {
    std::string text = fmt::format("{}：{} 所在的磁盘", kDiskFullPrefix, text::path_to_text(folder));
    if (auto room = free_bytes(folder)) return text + "只剩 " + gigabytes_text(*room);
    return text + "已满";
}

bool is_disk_full(const AppError& e) {
    return e.kind() == AppError::Kind::Io && e.text().starts_with(kDiskFullPrefix);
}

AppError io_failure(const std::error_code& ec, const stdfs::path& path) {
    // Quota exhaustion (EDQUOT) is worded as a full disk too.
    if (ec == std::errc::no_space_on_device || ec.value() == EDQUOT) {
        std::error_code ignored;
        const bool folder = stdfs::is_directory(path, ignored);
        // Names the folder itself when the path is a directory or has no parent, else the parent:
        // a failed write to "out/a.mp4" names "out".
        return AppError::Io(disk_full_text(folder || !path.has_parent_path() ? path : path.parent_path()));
    }
    return AppError::Io(fmt::format("{}: {}", text::path_to_text(path), ec.message()));
}

Status check_free_space(const std::vector<SpaceNeed>& needs) {
    struct Disk {
        stdfs::path folder;  // the first folder named for it
        std::uint64_t bytes = 0;
    };
    // Devices are keyed in a map, while the order vector keeps them in the order they were first
    // named, so reports follow the caller's order.
    std::map<dev_t, Disk> disks;
    std::vector<dev_t> order;
    for (const auto& need : needs) {
        auto dev = device_of(need.folder);
        // A need whose disk cannot be told is skipped, so it never causes a refusal.
        if (!dev) continue;
        auto [it, added] = disks.try_emplace(*dev, Disk{need.folder, 0});
        if (added) order.push_back(*dev);
        // For example, 2 GB for /work and 3 GB for /work/tmp on one device sum to 5 GB, checked
        // against the room at /work.
        it->second.bytes += need.bytes;
    }
    for (dev_t dev : order) {
        const Disk& disk = disks.at(dev);
        auto room = free_bytes(disk.folder);
        // A disk whose room is unknown passes.
        if (room && disk.bytes > *room)
            return fail(AppError::Io(fmt::format("{}：需要约 {}，{} 只剩 {}", kDiskFullPrefix, gigabytes_text(disk.bytes),
                                                 text::path_to_text(disk.folder), gigabytes_text(*room))));
    }
    return {};
}

}  // namespace zn::fs
