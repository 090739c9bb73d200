#pragma once
// Writes a file so that readers see either the old content or the whole new one.
#include <filesystem>
#include <string_view>

#include "error.hpp"

namespace zn {

// Writes `text` to a sibling temporary file and renames it onto `path`.
Status write_file_atomic(const std::filesystem::path& path, std::string_view text);

}  // namespace zn
