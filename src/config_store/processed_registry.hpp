#pragma once
// The registry of rendered videos ("processed_videos.json" in the data folder):
// at most one entry per video path, in the order added. Best effort: reading
// never fails and writing reports nothing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"

namespace zn {

Result<std::filesystem::path> processed_path();
// Empty when the file is missing, unreadable or malformed in any entry.
std::vector<ProcessedEntry> load_processed();
// (size in bytes, modification time in whole Unix seconds); none when unknown or before the epoch.
std::optional<std::pair<std::uint64_t, std::uint64_t>> file_size_mtime(const std::filesystem::path& p);
// Records the video (replacing its earlier entry) with the result's file name.
// Concurrent recordings, in one process or several, are serialized (the
// file's lock, "processed_videos.json.lock"), so none is lost.
void record_processed(const std::filesystem::path& video, const std::filesystem::path& result,
                      const std::string& video_md5, const std::string& result_md5);

}  // namespace zn
