/*
 * Estimates a render's disk needs from the source's bytes per second. Both the work folder and the
 * output folder go to check_free_space in one call.
 */
#include "pipeline/render/render_space.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fs/disk_space.hpp"

namespace zn::pipeline {

namespace fs = std::filesystem;

double source_byte_rate(const fs::path& video, double seconds) {
    std::error_code ec;
    const auto bytes = fs::file_size(video, ec);
    // !(seconds > 0) also catches NaN. An unknown rate of 0 turns every need measured in seconds
    // into 0, leaving only the fixed byte counts to check.
    if (ec || !(seconds > 0.0) || !std::isfinite(seconds)) return 0.0;
    return static_cast<double>(bytes) / seconds;
}

Status check_render_space(const fs::path& video, double source_seconds, const fs::path& work_dir,
                          const fs::path& output_dir, const RenderSize& size) {
    const double rate = source_byte_rate(video, source_seconds);
    auto bytes = [&](double seconds) {
        return static_cast<std::uint64_t>(std::max(0.0, seconds) * rate);
    };
    const std::uint64_t output = bytes(size.output_seconds);
    // For example, at 1 MB/s, a 100 s output, 20 s of new pieces and 3 copies need 20 + 300 = 320
    // MB. At least one copy is always counted.
    const std::uint64_t in_work = bytes(size.new_piece_seconds) + output * std::max(size.work_copies, 1);
    std::vector<zn::fs::SpaceNeed> needs{{work_dir, in_work + size.other_work_bytes}};
    std::uint64_t beside = size.other_output_bytes;
    // On the same disk the output is only renamed into place, so it needs no extra room beside the
    // source.
    if (!zn::fs::on_same_disk(work_dir, output_dir)) beside += output;
    needs.push_back({output_dir, beside});
    return zn::fs::check_free_space(needs);
}

}  // namespace zn::pipeline
