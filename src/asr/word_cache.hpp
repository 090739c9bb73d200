#pragma once
// The recognition cache: a video's whole word list in its work folder
// ("asr_<md5>_<engine label>.json"), compact JSON.
#include <filesystem>
#include <optional>
#include <vector>

#include "core/records.hpp"

namespace zn::asr {

// None when the file is missing, unreadable, not UTF-8 or not a word list.
std::optional<std::vector<SubWord>> load_word_cache(const std::filesystem::path& path);

// Creates the parent folders and replaces the file (write-then-rename, so a
// half-written cache is never trusted). Failures are ignored.
void store_word_cache(const std::filesystem::path& path, const std::vector<SubWord>& words);

}  // namespace zn::asr
