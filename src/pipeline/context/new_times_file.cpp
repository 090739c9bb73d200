#include "pipeline/context/new_times_file.hpp"

#include <string>
#include <system_error>

#include "fs/state_file.hpp"
#include "pipeline/work/work_folder.hpp"

namespace zn::pipeline {

void write_new_times_file(const std::filesystem::path& video, std::string_view mode, const std::vector<NewTime>& times) {
    const std::string text = write_new_times_json(times);
    auto dir = work_dir_for(video) / SUBS_DIR;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Renders of one video at once may write the file together: each through a name of its own.
    const auto file = dir / new_times_name(mode);
    const auto partial = partial_beside(file);
    if (zn::fs::write_bytes(partial, text)) std::filesystem::rename(partial, file, ec);
    if (ec) std::filesystem::remove(partial, ec);
}

void write_new_times(const std::filesystem::path& video, std::string_view mode, const std::vector<KeptSpan>& spans) {
    double cursor = 0.0;
    write_new_times_file(video, mode, compute_new_times(spans, cursor));
}

}  // namespace zn::pipeline
