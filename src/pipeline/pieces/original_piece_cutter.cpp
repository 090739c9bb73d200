/*
 * Turns each job into one ffmpeg cut, writing a subtitle file first for pieces that burn text,
 * then groups the cuts by their source spans and runs the batches through build_piece_batches.
 * Cuts, spans and ids are filled in job order, so index i in each vector is the same job;
 * batch_cuts relies on that. built_piece_length measures a finished file and falls back to the
 * planned length.
 */
#include "pipeline/pieces/original_piece_cutter.hpp"

#include <optional>

#include "ffmpeg/media_reader.hpp"
#include "pipeline/pieces/piece_batches.hpp"

namespace zn::pipeline {

namespace fs = std::filesystem;

Status cut_orig_pieces(const OrigPieceSource& source, const std::vector<OrigPieceJob>& jobs, const fs::path& temp_dir,
                       const CutBudget& budget, const PieceBuilt& on_built, const BatchGate& gate) {
    // No jobs: success, without reading the layout or writing to temp_dir.
    if (jobs.empty()) return {};
    // The same rate cut_shape derives from the layout, so each cut's timing matches its batch.
    const ffmpeg::FrameRate rate = ffmpeg::piece_frame_rate(source.layout);

    std::vector<ffmpeg::PieceCut> cuts;
    std::vector<SourceSpan> spans;
    for (const auto& job : jobs) {
        std::optional<fs::path> ass;
        // A subtitle that fails to write returns at once, before any run starts.
        if (job.piece.burn)
            ass = ZN_TRY(write_piece_subtitle(temp_dir, job.id, job.text, source.style, source.width, source.height));
        cuts.push_back(orig_piece_cut(job.piece, source.settings, rate, ass, job.output));
        // The span is in source seconds and not scaled by speed, since batching weighs how much of
        // the source one run decodes.
        spans.push_back({job.piece.start, job.piece.start + job.piece.length});
    }

    std::vector<std::size_t> ids;
    for (const auto& job : jobs) ids.push_back(job.id);
    auto batches = batch_cuts(cut_shape(source.video, source.layout, budget), cuts, spans, ids, budget);
    return build_piece_batches(batches, budget.runs, temp_dir, on_built, gate);
}

double built_piece_length(const OrigPiece& piece, const fs::path& output) {
    auto length = ffmpeg::read_piece_length(output);
    // Fallback example: a 3 s changed gap at speed 2 gives 1.5 s; an unchanged piece keeps 3 s.
    return length ? *length : piece.length / (piece.changed ? piece.speed : 1.0);
}

}  // namespace zn::pipeline
