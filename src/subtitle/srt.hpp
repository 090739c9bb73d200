#pragma once
// The plain SRT file written beside every rendered video.
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"

namespace zn::subtitle {

// The SRT text: numbered blocks separated by one empty line, ending with a line
// feed after the last text; empty for no lines.
std::string srt_text(const std::vector<SubLine>& lines);

// Writes srt_text(lines) to `path`, replacing an existing file; AppError::Io on failure.
Status write_srt(const std::vector<SubLine>& lines, const std::filesystem::path& path);

}  // namespace zn::subtitle
