#pragma once
// The whole-file MD5 of a source video, remembered within the process for as
// long as the file keeps its size and modification time, so that opening the
// preview again, re-synthesizing a line or refreshing the output times does
// not read gigabytes of lecture once more.
#include <filesystem>
#include <optional>
#include <string>

namespace zn::pipeline {

// file_md5 of the file, from memory when the same path was hashed before with
// the same size, modification time (to the nanosecond) and file identity.
// None when the file cannot be read (nothing is remembered then).
std::optional<std::string> remembered_file_md5(const std::filesystem::path& p);

}  // namespace zn::pipeline
