#pragma once
// Temporary folders of calls that may run at once on one video: each call
// works in "<root>/<id>" of the video's work folder, so a call never loses its
// files to another one that starts or ends meanwhile.
#include <filesystem>
#include <functional>
#include <string_view>

#include "error.hpp"

namespace zn::preview {

// Empties and makes "<root>/<id>"; every other folder under `root` whose name
// `running` does not know is a leftover of a call that ended and goes. The
// caller holds the lock of its running calls around this, which orders it
// against the end of other calls (they remove `root` once it is empty).
Result<std::filesystem::path> claim_own_temp_dir(const std::filesystem::path& root, std::string_view id,
                                                 const std::function<bool(std::string_view name)>& running);

}  // namespace zn::preview
