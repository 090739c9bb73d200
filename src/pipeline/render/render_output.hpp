#pragma once
// How every render hands over its result: the finished video moved into place
// beside the source, its SRT written next to it, and the last progress line.
#include <filesystem>
#include <vector>

#include "core/error.hpp"
#include "progress/progress.hpp"
#include "core/records.hpp"

namespace zn::pipeline {

// A finished video holds a picture and a sound, each lasting `planned` seconds
// (within 0.1 s, 0.05 % and one picture). Otherwise AppError::Ffmpeg saying what is wrong.
Status check_render_output(const std::filesystem::path& made, double planned);

// Checks `made` (check_render_output), moves it onto `output` and writes `lines`
// as the SRT of the same name. A video that fails the check is left where it was
// made, never put in place.
Status deliver_render(const std::filesystem::path& made, const std::filesystem::path& output,
                      const std::vector<SubLine>& lines, double planned);

// "done", 100, "完成 → {output}".
void report_render_done(const ProgressSink& sink, const std::filesystem::path& output);

}  // namespace zn::pipeline
