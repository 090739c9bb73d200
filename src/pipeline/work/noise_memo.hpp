#pragma once
// The noise check of a source, remembered in its work folder by the source's
// MD5: a render of the same lecture, or the question asked again, does not run
// the silence detector over the whole recording once more.
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"

namespace zn::pipeline {

// "noise_{md5}.txt" in the work folder, holding "noisy" or "clean".
std::string noise_memo_name(const std::string& video_md5);

// The remembered answer, or none when there is no readable one.
std::optional<bool> read_noise_memo(const std::filesystem::path& work_dir, const std::string& video_md5);

// ffmpeg::check_noise_floor once per source: from the memo when the source's MD5
// is known and a memo exists, otherwise checked and (when hashed) remembered.
Result<bool> remembered_noise_floor(const std::filesystem::path& video);

}  // namespace zn::pipeline
