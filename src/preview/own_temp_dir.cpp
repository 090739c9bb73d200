/*
 * Sweeps the leftovers of ended calls from a shared root, then gives the caller a fresh folder
 * named by its id.
 */
#include "preview/own_temp_dir.hpp"

#include <string>

#include "pipeline/work_folder.hpp"

namespace zn::preview {

namespace fs = std::filesystem;

Result<fs::path> claim_own_temp_dir(const fs::path& root, std::string_view id,
                                    const std::function<bool(std::string_view name)>& running) {
    std::error_code ec;
    // A root that cannot be listed skips the sweep without failing the claim.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name != id && !running(name)) (void)pipeline::remove_tree_nofollow(it->path());
    }
    return pipeline::fresh_temp_dir(root, id);
}

}  // namespace zn::preview
