#pragma once
// How every render hands over its result: the finished video moved into place
// beside the source, its SRT written next to it, and the last progress line.
#include <filesystem>
#include <vector>

#include "error.hpp"
#include "progress/progress.hpp"
#include "records.hpp"

namespace zn::pipeline {

// Moves `made` onto `output` and writes `lines` as the SRT of the same name.
Status deliver_render(const std::filesystem::path& made, const std::filesystem::path& output,
                      const std::vector<SubLine>& lines);

// "done", 100, "完成 → {output}".
void report_render_done(const ProgressSink& sink, const std::filesystem::path& output);

}  // namespace zn::pipeline
