#pragma once
// One verified, resumable download. The file grows in "<dest>.part"; an
// interrupted attempt leaves it there and the next attempt (the next URL, or
// a later run) asks for the rest with a range request. Only a part file whose
// size and SHA-256 match the feed's entry is moved to the destination.
#include <cstdint>
#include <functional>

#include "core/error.hpp"
#include "setup/file_feed.hpp"
#include "setup/items.hpp"
#include "setup/transfer.hpp"

namespace zn::setup {

// Bytes of the file so far (a resumed part included) and the attempt's speed
// in bytes per second. Called at most every 300 ms per attempt; the first
// piece of an attempt is always reported.
using DownloadProgress = std::function<void(std::uint64_t downloaded, std::uint64_t speed)>;

// "<dest>.part".
std::filesystem::path part_path(const std::filesystem::path& dest);

// Tries the item's URLs in order until one gives the whole file, verifies it
// and moves it into place. Fails with "{name} 下载失败：{last error}" (a file
// that does not match the feed ends it at once, its part file deleted), or
// with the system's text when the part file cannot be moved.
Status download_item(const DownloadItem& item, const FeedEntry& expected, const TransferSettings& settings,
                     const DownloadProgress& progress);

}  // namespace zn::setup
