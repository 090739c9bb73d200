/*
 * Builds one planned piece's welded clip on the calling thread. A clip already in place is
 * answered as found, and a too-short piece gives nothing. Otherwise the piece's speech is made,
 * its weld is planned and it is welded alone.
 */
#include "pipeline/pieces/ai_segment.hpp"

#include "pipeline/pieces/ai_weld.hpp"
#include "pipeline/pieces/piece_builder.hpp"

namespace zn::pipeline {

SegmentResult build_ai_segment(const RenderContext& ctx, const PlanSegment& entry, std::size_t index) {
    PieceStart start = start_piece(ctx, entry, index);
    if (start.cached) return start.cached;
    if (too_short(start)) return std::optional<SegmentClip>();
    std::optional<PieceSpeech> speech;
    if (start.piece.spoken) speech = ZN_TRY(prepare_speech(ctx, start.piece));
    auto layout = ZN_TRY(source_layout(ctx));
    auto cut = ZN_TRY(plan_weld(ctx, start, speech, layout));
    if (!cut) return std::optional<SegmentClip>();

    ffmpeg::WeldBatch batch = empty_weld_batch(ctx, layout);
    batch.pieces = {*cut};
    // A run of one output has a single outcome, which decides this piece's result.
    ZN_CHECK(build_piece_run(weld_run(batch, {index}), ctx.temp_dir, nullptr, AfterFailure::Stop).front());
    return std::optional<SegmentClip>(welded_clip(start, *cut, speech && speech->reused));
}

}  // namespace zn::pipeline
