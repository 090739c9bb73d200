#pragma once
// Room on the disks the program writes to, and the texts of running short of it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/error.hpp"

namespace zn::fs {

// Bytes this user may still write on the disk holding `folder` (or its nearest
// existing parent); none when that cannot be told.
std::optional<std::uint64_t> free_bytes(const std::filesystem::path& folder);

// Whether two folders (or their nearest existing parents) are on one disk; false when either cannot be told.
bool on_same_disk(const std::filesystem::path& a, const std::filesystem::path& b);

// Bytes as gigabytes with two decimals: "1.25 GB".
std::string gigabytes_text(std::uint64_t bytes);

// Every text of a full disk starts with this.
inline constexpr std::string_view kDiskFullPrefix = "磁盘空间不足";

// "磁盘空间不足：{folder} 所在的磁盘只剩 {free}" (the figure left out when unknown).
std::string disk_full_text(const std::filesystem::path& folder);

// Whether the failure is a full disk (nothing retried on it would fit better).
bool is_disk_full(const AppError& e);

// A failed file operation on `path`: on a full disk (or quota) the disk-full
// text naming the folder; otherwise "{path}: {reason}", so a missing file is named.
AppError io_failure(const std::error_code& ec, const std::filesystem::path& path);

// What a piece of work is about to write into a folder.
struct SpaceNeed {
    std::filesystem::path folder;
    std::uint64_t bytes = 0;
};

// Sums the needs of folders on the same disk and compares each sum with the
// room there: the refusal "磁盘空间不足：需要约 {} GB，{folder} 只剩 {} GB" for
// the first disk they plainly do not fit on. A disk whose room cannot be told passes.
Status check_free_space(const std::vector<SpaceNeed>& needs);

}  // namespace zn::fs
