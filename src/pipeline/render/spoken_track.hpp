#pragma once
// The spoken sentences of a synthesized-voice render as one MP3 beside the
// source ("{stem}.mp3"). With every clip cached the same speech would be
// encoded into the same file again, so it is made only when its speech files
// changed since it was last written here, or the file there is no longer the
// one written then (remembered in the work folder, "spoken_track.txt").
#include <filesystem>
#include <vector>

namespace zn::pipeline {

// Joins `speech` in order into `target` (made in `temp`, placed as a side
// file: a user's own file of that name is kept). A failure only costs that file.
void write_spoken_track(const std::vector<std::filesystem::path>& speech, const std::filesystem::path& temp,
                        const std::filesystem::path& target, const std::filesystem::path& work);

}  // namespace zn::pipeline
