#pragma once
// The clip of one preview segment with the speaker's own voice: the very piece
// the final render joins (same key, same cache file in 片段), cut when missing.
#include <cstddef>
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "pipeline/context/render_context.hpp"
#include "core/records.hpp"

namespace zn::preview {

// A segment's clip and its length in the output.
struct PreviewClip {
    std::filesystem::path path;
    double duration = 0.0;
};

// None for a row of 0.02 s or less. A cached piece that does not read (or lasts
// 0.01 s or less) is removed and cut again. The cut runs alone (one ffmpeg run)
// with its picture encoder on `threads` threads; the job-control flags of the
// renders do not stop it.
Result<std::optional<PreviewClip>> build_original_segment(std::size_t index, const TimelineItem& row,
                                                          const pipeline::RenderContext& ctx, int threads);

}  // namespace zn::preview
