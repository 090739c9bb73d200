#pragma once
// Which local files the interface may read through the media server: files in
// the allowed folders (the opened videos' folders, with their work folders
// beside the videos, and the temporary folder) and in the data folder's
// "audio_previews"; nothing else of the data folder, whatever folder holds it.
#include <filesystem>
#include <vector>

namespace zn::shell {

struct MediaPolicy {
    std::filesystem::path data_dir;
    std::vector<std::filesystem::path> folders;
};

// `file` is taken as it is (the server resolves links first); folders are
// resolved here, so a folder reached through a link still matches.
bool media_path_allowed(const MediaPolicy& policy, const std::filesystem::path& file);

}  // namespace zn::shell
