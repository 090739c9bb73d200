#pragma once
// The welded clips of the synthesized-voice render: each planned piece
// becomes "weld_{md5}.mov" in the work folder's 片段, the source's picture for
// the piece's span re-timed to last as long as the piece's sound (speech or
// silence, with the source's own sound mixed in unless the row is muted), the
// subtitle burnt in when asked. A clip that exists and reads is reused.
#include <cstddef>
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "pipeline/plan/render_plan.hpp"
#include "pipeline/context/render_context.hpp"

namespace zn::pipeline {

struct SegmentClip {
    std::filesystem::path path;                // the welded clip
    std::optional<std::filesystem::path> audio; // the speech file of a spoken piece
    double dur = 0.0;                           // the clip's length, seconds
    bool cache_hit = false;                     // found, not built
    bool tts_reused = false;                    // its speech was found, not synthesized
};

// A clip, nothing (the piece's span or sound lasts 0.01 s or less) or the error.
using SegmentResult = Result<std::optional<SegmentClip>>;

// One piece on the calling thread; `index` is its position in the plan (it
// only names temporary files). Checks no pause or cancel.
SegmentResult build_ai_segment(const RenderContext& ctx, const PlanSegment& entry, std::size_t index);

}  // namespace zn::pipeline
