/*
 * Holds the steps that the single-piece and batched clip builders share. start_piece plans a
 * piece, finds its clip and speech paths, and takes an existing clip. plan_weld turns the piece
 * and its known sound into a WeldCut. empty_weld_batch prepares a run over the cutting source, and
 * welded_clip reports a clip after its weld succeeds.
 */
#include "pipeline/pieces/ai_weld.hpp"

#include <algorithm>

#include "ffmpeg/media_reader.hpp"
#include "pipeline/pieces/piece_builder.hpp"
#include "pipeline/work/work_folder.hpp"

namespace zn::pipeline {

namespace {

constexpr double kMinSeconds = 0.01;

// The piece's speech file when it is there.
std::optional<fs::path> present_speech(const PieceStart& start) {
    std::error_code ec;
    // The candidate was chosen when the piece started. It is checked again here, so a clip reports
    // speech only when that file exists now.
    if (start.candidate && fs::exists(*start.candidate, ec)) return start.candidate;
    return std::nullopt;
}

}  // namespace

PieceStart start_piece(const RenderContext& ctx, const PlanSegment& entry, std::size_t index) {
    PieceStart s;
    s.piece = plan_ai_piece(ctx, entry, index);
    s.weld = ctx.pieces_dir / s.piece.weld_name;
    if (s.piece.spoken) s.candidate = speech_candidate(ctx, s.piece);
    // A too-short piece skips the cache lookup, so it is never reported as found.
    if (!(s.piece.span > kMinSeconds)) return s;
    // A found clip takes its length from take_cached_piece and reports cache_hit true and
    // tts_reused false.
    if (auto length = take_cached_piece(s.weld)) s.cached = SegmentClip{s.weld, present_speech(s), *length, true, false};
    return s;
}

bool too_short(const PieceStart& start) { return !(start.piece.span > kMinSeconds); }

Result<std::optional<ffmpeg::WeldCut>> plan_weld(const RenderContext& ctx, const PieceStart& start,
                                                 const std::optional<PieceSpeech>& speech,
                                                 const ffmpeg::SourceLayout& layout) {
    const AiPiece& p = start.piece;
    double sound = p.silence;
    if (speech) {
        auto length = ffmpeg::read_sound_length(speech->sound);
        // When the speech's length cannot be read, the piece's span stands in for it.
        sound = length ? *length : p.span;
    }
    // A silent piece uses p.silence, and both span and sound must exceed 0.01 s. For example, a
    // 0.04 s silence passes, but a 0.008 s span gives nothing.
    if (!(p.span > kMinSeconds) || !(sound > kMinSeconds)) return std::optional<ffmpeg::WeldCut>();

    ffmpeg::WeldCut cut;
    cut.start = p.start;
    cut.span = p.span;
    if (speech) cut.speech = speech->sound;
    // Mixed with the source's sound the piece lasts at least its span.
    cut.mix_source = p.mix && layout.has_sound;
    cut.denoise_source = ctx.denoise_output;
    const ffmpeg::FrameRate rate = ffmpeg::piece_frame_rate(layout);
    cut.timing = ffmpeg::piece_timing(ffmpeg::weld_seconds(sound, speech.has_value(), cut.mix_source, p.span), rate);
    cut.output = start.weld;
    if (p.burn)
        cut.subtitle = ZN_TRY(write_piece_subtitle(ctx.temp_dir, p.index, p.text, ctx.style, ctx.width, ctx.height));
    return std::optional<ffmpeg::WeldCut>(std::move(cut));
}

ffmpeg::WeldBatch empty_weld_batch(const RenderContext& ctx, const ffmpeg::SourceLayout& layout) {
    ffmpeg::WeldBatch batch;
    batch.source = cutting_path(ctx);
    batch.rate = ffmpeg::piece_frame_rate(layout);
    batch.source_has_sound = layout.has_sound;
    return batch;
}

SegmentClip welded_clip(const PieceStart& start, const ffmpeg::WeldCut& cut, bool tts_reused) {
    auto length = ffmpeg::read_piece_length(start.weld);
    // When the welded clip's length cannot be read, the planned timing's seconds are reported.
    return SegmentClip{start.weld, present_speech(start), length ? *length : cut.timing.seconds, false, tts_reused};
}

}  // namespace zn::pipeline
