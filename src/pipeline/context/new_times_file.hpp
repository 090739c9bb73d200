#pragma once
// The output timing of a render kept in the video's work folder, where the
// editor and the preview read it.
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/records.hpp"
#include "pipeline/plan/new_times.hpp"

namespace zn::pipeline {

// Writes the times as "字幕/new_times_{mode}.json" of the video's work folder. Never
// fails: a folder or file that cannot be written leaves the earlier file in place.
void write_new_times_file(const std::filesystem::path& video, std::string_view mode, const std::vector<NewTime>& times);
// The same for the spans laid end to end from 0.
void write_new_times(const std::filesystem::path& video, std::string_view mode, const std::vector<KeptSpan>& spans);

}  // namespace zn::pipeline
