#pragma once
// Side files a render leaves beside the source video (the spoken sentences
// "{stem}.mp3", the re-recorded voice track "recorded_voice.mp3"). A user may
// keep a file of that name there, so one is replaced only while it is still
// the file this program wrote: the digest of every file placed is remembered
// in the work folder ("written_files.json", by file name). Placings into one
// work folder, of one process or several, take turns on that record's lock.
#include <filesystem>

#include "core/error.hpp"

namespace zn::pipeline {

enum class Placed { Written, KeptUsersFile };

// Copies `made` onto `target` (through a temporary sibling and a rename) unless
// `target` exists and is not the file this program wrote last under that name;
// such a file is kept and a warning logged.
Result<Placed> place_output(const std::filesystem::path& made, const std::filesystem::path& target,
                            const std::filesystem::path& work_dir);

}  // namespace zn::pipeline
