/*
 * Decides whether WebKit should paint on the CPU by looking for a GPU render node under the DRI
 * device folder.
 */
#include "shell/drawing.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace zn::shell {

bool only_software_gl(const std::filesystem::path& dri) {
    std::error_code ec;
    // A missing or unreadable folder sets ec and ends the loop at once, which counts as
    // software-only.
    for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with("renderD")) return false;
    return true;
}

void choose_page_drawing() {
    // The last setenv argument 0 never overwrites, and the getenv check leaves any user value,
    // even an empty one, alone.
    if (std::getenv(kCpuDrawingVariable) == nullptr && only_software_gl()) ::setenv(kCpuDrawingVariable, "1", 0);
}

}  // namespace zn::shell
