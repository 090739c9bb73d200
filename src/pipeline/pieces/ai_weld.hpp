#pragma once
// The steps the clip builders share (ai_segment.cpp, ai_segments.cpp).
#include <filesystem>
#include <optional>

#include "ffmpeg/weld_args.hpp"
#include "pipeline/pieces/ai_pieces.hpp"
#include "pipeline/pieces/ai_segment.hpp"
#include "pipeline/pieces/ai_speech.hpp"

namespace zn::pipeline {

struct PieceStart {
    AiPiece piece;
    std::filesystem::path weld;                     // its clip in 片段
    std::optional<std::filesystem::path> candidate; // the speech file it reports (spoken pieces)
    std::optional<SegmentClip> cached;              // the clip, when found
};

// Plans the piece and looks for its clip; a clip that does not read is removed.
PieceStart start_piece(const RenderContext& ctx, const PlanSegment& entry, std::size_t index);

// A span of 0.01 s or less gives no clip, whatever its sound: nothing is synthesized for it.
bool too_short(const PieceStart& start);

// How the clip is welded once its sound is known (none for a silent piece):
// nothing when the span or the sound lasts 0.01 s or less. Writes the
// subtitle file into the temporary folder when the piece burns one.
Result<std::optional<ffmpeg::WeldCut>> plan_weld(const RenderContext& ctx, const PieceStart& start,
                                                 const std::optional<PieceSpeech>& speech,
                                                 const ffmpeg::SourceLayout& layout);

// A run over the context's source, at the layout's rate, without pieces yet.
ffmpeg::WeldBatch empty_weld_batch(const RenderContext& ctx, const ffmpeg::SourceLayout& layout);

// The clip of a piece whose weld succeeded.
SegmentClip welded_clip(const PieceStart& start, const ffmpeg::WeldCut& cut, bool tts_reused);

}  // namespace zn::pipeline
