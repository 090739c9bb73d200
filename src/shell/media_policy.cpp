/*
 * Decides whether the media server may read a file by matching whole path elements against folders
 * that are resolved again on each call. A file inside the data folder passes only under its
 * audio_previews folder, even when an allowed folder also holds it.
 */
#include "shell/media_policy.hpp"

#include <algorithm>

namespace zn::shell {

namespace fs = std::filesystem;

namespace {

fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : r;
}

bool inside(const fs::path& file, const fs::path& folder) {
    if (folder.empty()) return false;
    // The file is the folder or lies under it only when every folder element matched; a folder
    // "/a/audio" does not hold "/a/audio_previews/x", since elements compare whole.
    auto [f, _] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    // A trailing separator leaves an empty last element in the folder.
    return f == folder.end() || (std::next(f) == folder.end() && f->empty());
}

}  // namespace

bool media_path_allowed(const MediaPolicy& policy, const fs::path& file) {
    fs::path data = resolved(policy.data_dir);
    if (inside(file, data)) return inside(file, data / "audio_previews");
    return std::any_of(policy.folders.begin(), policy.folders.end(),
                       [&](const fs::path& folder) { return inside(file, resolved(folder)); });
}

}  // namespace zn::shell
