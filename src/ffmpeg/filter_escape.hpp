#pragma once
// Quoting a path for an ffmpeg filter graph ("ass=<path>").
#include <filesystem>
#include <string>

namespace zn::ffmpeg {

// The path escaped for both levels ffmpeg parses: first as a filter option
// value (\ ' : = and blanks), then the result as part of the graph
// (\ ' [ ] , ; and blanks). A colon becomes \\: and a quotation mark \\\'.
// The path's bytes are kept as they are, so any name the file system allows works.
std::string escape_filter_path(const std::filesystem::path& path);

}  // namespace zn::ffmpeg
