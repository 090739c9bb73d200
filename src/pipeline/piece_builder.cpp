/*
 * Cuts video pieces in batches with ffmpeg on a bounded worker pool. Each batch writes to
 * temporary files in `temp_dir`, which are renamed to their outputs only after the whole run
 * succeeded, and each piece is reported through `on_built` under a shared mutex. A batch whose
 * ffmpeg run failed is retried one piece at a time. A gate, by default the job checkpoint, is
 * checked before each run.
 */
#include "pipeline/piece_builder.hpp"

#include <algorithm>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "concurrency/worker_pool.hpp"
#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/runner.hpp"
#include "job_control/job_control.hpp"

namespace zn::pipeline {

namespace fs = std::filesystem;

namespace {

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

// The batch with every output moved to a temporary file in `temp_dir`.
ffmpeg::BatchCut into_temp(const PieceBatch& batch, const fs::path& temp_dir) {
    ffmpeg::BatchCut cut = batch.cut;
    for (std::size_t i = 0; i < cut.pieces.size(); ++i)
        cut.pieces[i].output = temp_dir / fmt::format("piece_{:04}.mp4", batch.ids[i]);
    return cut;
}

// One ffmpeg run for the batch; its pieces are renamed into place only when the whole run succeeded.
Status cut_batch(const PieceBatch& batch, const fs::path& temp_dir, const PieceBuilt& on_built, std::mutex& report,
                 bool& ran) {
    const ffmpeg::BatchCut temp = into_temp(batch, temp_dir);
    Status run = ffmpeg::run_ffmpeg(ffmpeg::batch_cut_args(temp));
    // `ran` tells the caller whether ffmpeg itself succeeded, as opposed to a later rename
    // failing.
    ran = bool(run);
    if (!run) {
        for (const auto& p : temp.pieces) remove_quietly(p.output);
        return run;
    }
    for (std::size_t i = 0; i < temp.pieces.size(); ++i) {
        std::error_code ec;
        fs::rename(temp.pieces[i].output, batch.cut.pieces[i].output, ec);
        // A rename error stops the batch; pieces already renamed stay in place and have been
        // reported.
        if (ec) return fail(AppError::Io(ec));
        // `on_built` calls from different workers never overlap.
        std::lock_guard lock(report);
        if (on_built) on_built(batch.ids[i]);
    }
    return {};
}

}  // namespace

std::optional<double> cached_piece_length(const fs::path& piece) {
    constexpr double kMinPieceSeconds = 0.01;
    auto length = ffmpeg::read_piece_length(piece);
    // Unreadable pieces, or pieces of 0.01 s or less, give none.
    if (length && *length > kMinPieceSeconds) return *length;
    return std::nullopt;
}

int encoder_threads_for(std::size_t workers) {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // For example, 16 cores and 3 workers give 5 threads each; more workers than cores give 1.
    return static_cast<int>(std::max<std::size_t>(1, cores / std::max<std::size_t>(workers, 1)));
}

Status build_piece_batches(const std::vector<PieceBatch>& batches, std::size_t workers, const fs::path& temp_dir,
                           const PieceBuilt& on_built, const BatchGate& gate) {
    std::mutex report;
    const BatchGate pass = gate ? gate : BatchGate([] { return checkpoint(); });
    return concurrency::run_bounded(batches.size(), workers, [&](std::size_t b) -> Status {
        ZN_CHECK(pass());
        const PieceBatch& batch = batches[b];
        bool ran = false;
        Status whole = cut_batch(batch, temp_dir, on_built, report, ran);
        // Only a failed ffmpeg run of a multi-piece batch is retried; a rename failure or a
        // single-piece failure is returned as is.
        if (whole || ran || batch.ids.size() == 1) return whole;
        // Again one piece at a time: a failure is then that piece's own run.
        for (std::size_t i = 0; i < batch.ids.size(); ++i) {
            ZN_CHECK(pass());
            // Keeps the batch's cut settings but replaces its piece list with just this piece.
            PieceBatch one{batch.cut, {batch.ids[i]}};
            one.cut.pieces = {batch.cut.pieces[i]};
            ZN_CHECK(cut_batch(one, temp_dir, on_built, report, ran));
        }
        return {};
    });
}

}  // namespace zn::pipeline
