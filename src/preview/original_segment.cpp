/*
 * Builds the clip of one own-voice segment, or takes it from the piece cache, using the render's
 * own piece planning and cutting.
 */
#include "preview/original_segment.hpp"

#include "pipeline/pieces/original_piece_cutter.hpp"

namespace zn::preview {

namespace fs = std::filesystem;

Result<std::optional<PreviewClip>> build_original_segment(std::size_t index, const TimelineItem& row,
                                                          const pipeline::RenderContext& ctx, int threads) {
    // These are the same settings the render uses, so the piece's file name and cache entry match
    // the render's.
    const pipeline::OrigPieceSettings settings{ctx.video_md5, ctx.style_fp, ctx.burn_subs, ctx.denoise_output};
    auto piece = pipeline::plan_orig_piece(row, index, settings);
    if (!piece) return std::nullopt;
    const fs::path path = ctx.pieces_dir / piece->file_name;
    if (auto cached = pipeline::take_cached_piece(path)) return PreviewClip{path, *cached};

    // The source layout is read only when a cut is needed.
    pipeline::OrigPieceSource source{pipeline::cutting_path(ctx), ZN_TRY(pipeline::source_layout(ctx)), ctx.width,
                                     ctx.height, ctx.style, settings};
    std::vector<pipeline::OrigPieceJob> job = {{index, *piece, row.text.value_or(""), path}};
    // One piece makes one run.
    const pipeline::CutBudget one_run{1, 1, threads};
    ZN_CHECK(pipeline::cut_orig_pieces(source, job, ctx.temp_dir, one_run, nullptr,
                                       [] { return Status{}; }));
    // The length comes from built_piece_length, given the piece and its new file.
    return PreviewClip{path, pipeline::built_piece_length(*piece, path)};
}

}  // namespace zn::preview
