#pragma once
// The welded clips of a whole plan: synthesis and welding overlap. Synthesis
// workers make each sentence's speech once, in plan order; weld workers take
// runs of consecutive pieces, wait for the speech of their pieces and weld them
// in one ffmpeg run each.
#include <cstddef>
#include <functional>
#include <vector>

#include "pipeline/context/render_context.hpp"
#include "pipeline/pieces/ai_segment.hpp"
#include "pipeline/pieces/piece_builder.hpp"
#include "pipeline/plan/render_plan.hpp"

namespace zn::pipeline {

// Called once per clip as it becomes ready (from any thread, never two at once).
using ClipReady = std::function<void(std::size_t index, const SegmentClip& clip)>;

// Every piece of the plan: speech synthesized `workers` sentences at once
// (each sentence once), clips welded several per ffmpeg run as the budget
// allows (its runs at once, its pieces per run). Answers each piece's result in plan order; a failure does not stop
// the other pieces. The gate (by default the job's checkpoint) comes before
// the first piece, each synthesis and each run; after it fails the pieces not
// yet started answer its failure.
std::vector<SegmentResult> build_ai_segments(const RenderContext& ctx, const std::vector<PlanSegment>& plan,
                                             std::size_t workers, const CutBudget& budget, const ClipReady& on_clip,
                                             const BatchGate& gate = {});

}  // namespace zn::pipeline
