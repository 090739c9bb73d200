#pragma once
// The checksum feed our download server publishes beside the downloads: the
// size and SHA-256 of every file that setup may fetch, the model files
// included. A download is used only when it matches its entry.
//
//   {"files": [{"name": "bin/ffmpeg", "size": 81234567, "sha256": "<64 hex digits>"}, ...]}
//
// "name" is the file's place below the data folder. A name given twice, a
// digest that is not 64 hexadecimal digits or a document over 1 MiB is refused.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "setup/transfer.hpp"

namespace zn::setup {

struct FeedEntry {
    std::string name;
    std::uint64_t size = 0;
    std::string sha256;  // lower-case hexadecimal
};

struct FileFeed {
    std::vector<FeedEntry> files;
};

Result<FileFeed> parse_file_feed(std::string_view text);

// The entry of that name; none when the feed does not list it.
const FeedEntry* find_feed_entry(const FileFeed& feed, std::string_view name);

// Fetches and reads the feed. Failures carry the HTTP client's text, "HTTP
// <code> <reason>" or the reader's message.
Result<FileFeed> fetch_file_feed(const std::string& url, const TransferSettings& settings);

}  // namespace zn::setup
