#include "pipeline/pieces/piece_builder.hpp"

#include <algorithm>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "concurrency/worker_pool.hpp"
#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/piece_mux.hpp"
#include "ffmpeg/runner.hpp"
#include "fs/disk_space.hpp"
#include "fs/state_file.hpp"
#include "job_control/job_control.hpp"
#include "pipeline/work/work_folder.hpp"
#include "subtitle/ass.hpp"
#include "text/utf8.hpp"

namespace zn::pipeline {

namespace fs = std::filesystem;

namespace {

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

// Centiseconds at the start of picture `n` at `rate`, rounded down: the moment
// lies after the picture before it began (a picture lasts more than 10 ms), so
// the picture is shown with its own piece's subtitle.
std::int64_t picture_centiseconds(std::int64_t n, ffmpeg::FrameRate rate) {
    return n * 100 * rate.den / rate.num;
}

// The run's one subtitle file; a piece's own subtitle that does not read fails naming that piece (`pieces`).
Status write_run_subtitle(const ffmpeg::RunSubtitle& run, const std::vector<fs::path>& pieces) {
    std::vector<subtitle::AssSpan> spans;
    for (std::size_t k = 0; k < run.pieces.size(); ++k) {
        if (!run.pieces[k]) continue;
        auto text = zn::fs::read_text(*run.pieces[k]);
        if (!text)
            return fail(AppError::Ffmpeg(fmt::format("片段 {} 的字幕 {} 无法读取: {}",
                                                     text::path_to_text(pieces[k].filename()),
                                                     text::path_to_text(*run.pieces[k]), text.error().text())));
        spans.push_back({std::move(*text), picture_centiseconds(run.firsts[k], run.rate),
                         picture_centiseconds(run.firsts[k + 1], run.rate)});
    }
    return zn::fs::write_bytes(run.file, subtitle::ass_over_spans(spans));
}

// The runs for the pieces at `which`, each piece put together and renamed into
// place only when both runs succeeded and the piece is whole. Answers the runs'
// own outcome and each piece's.
Status run_pieces(const PieceRun& run, const std::vector<std::size_t>& which, const fs::path& temp_dir,
                  const PieceBuilt& on_built, std::vector<Status>& outcome) {
    std::vector<fs::path> temp;
    for (std::size_t i : which)
        temp.push_back(temp_dir / fmt::format("piece_{:04}{}", run.ids[i], run.outputs[i].extension().string()));
    // The picture run and the sound run side by side: the sound's encoding would
    // otherwise wait on one core while the pictures' encoder idles. The picture run's failure first.
    const ffmpeg::PieceRunArgs args = run.args(which, temp);
    Status done = args.subtitle ? write_run_subtitle(*args.subtitle, temp) : Status{};
    if (done) done = concurrency::run_workers(2, [&](std::size_t i) {
        if (i == 0) return ffmpeg::run_ffmpeg(args.pictures);
        std::unique_lock<std::mutex> turn;
        if (run.sound_lane) turn = std::unique_lock(*run.sound_lane);
        return ffmpeg::run_ffmpeg(args.sounds);
    });
    if (args.subtitle) remove_quietly(args.subtitle->file);
    for (std::size_t k = 0; k < which.size(); ++k) {
        Status& piece = outcome[which[k]];
        const ffmpeg::PieceParts parts = ffmpeg::piece_parts(temp, k);
        Status muxed = done ? ffmpeg::mux_piece(parts, temp[k]) : done;
        remove_quietly(parts.picture);
        remove_quietly(parts.sound);
        // A full disk fails this piece and every one after it alike.
        if (!muxed && zn::fs::is_disk_full(muxed.error())) done = muxed;
        if (!done) {
            remove_quietly(temp[k]);
            piece = done;
            continue;
        }
        // ffmpeg can end well and still leave a stream empty: such a file never enters the cache.
        auto whole = muxed ? ffmpeg::measure_piece(temp[k]) : Result<double>(fail(muxed.error()));
        if (!whole) {
            remove_quietly(temp[k]);
            piece = fail(AppError::Ffmpeg(fmt::format("片段 {} 制作有误: {}",
                                                      text::path_to_text(run.outputs[which[k]].filename()),
                                                      whole.error().text())));
            continue;
        }
        std::error_code ec;
        fs::rename(temp[k], run.outputs[which[k]], ec);
        if (ec) piece = fail(zn::fs::io_failure(ec, run.outputs[which[k]]));
        else if (on_built) on_built(run.ids[which[k]]);
    }
    return done;
}

template <class Cut>
std::vector<Cut> pick(const std::vector<Cut>& all, const std::vector<std::size_t>& which,
                      const std::vector<fs::path>& to) {
    std::vector<Cut> out;
    for (std::size_t k = 0; k < which.size(); ++k) {
        out.push_back(all[which[k]]);
        out.back().output = to[k];
    }
    return out;
}

}  // namespace

std::optional<double> take_cached_piece(const fs::path& piece) {
    constexpr double kMinPieceSeconds = 0.01;
    auto length = ffmpeg::read_piece_length(piece);
    if (length && *length > kMinPieceSeconds) return *length;
    std::error_code ec;
    fs::remove(piece, ec);
    return std::nullopt;
}

Result<fs::path> write_piece_subtitle(const fs::path& temp_dir, std::size_t index, const std::string& text,
                                      const SubStyle& style, std::uint32_t width, std::uint32_t height) {
    const fs::path ass = temp_dir / seg_sub_name(index);
    ZN_CHECK(zn::fs::write_bytes(ass, subtitle::build_ass({SubLine{text, 0.0, 36000.0}}, style, width, height)));
    return ass;
}

ffmpeg::BatchCut cut_shape(const fs::path& source, const ffmpeg::SourceLayout& layout, const CutBudget& budget) {
    ffmpeg::BatchCut shape;
    shape.source = source;
    shape.rate = ffmpeg::piece_frame_rate(layout);
    shape.source_has_sound = layout.has_sound;
    shape.encoder_threads = budget.encoder_threads;
    return shape;
}

std::vector<PieceBatch> batch_cuts(const ffmpeg::BatchCut& shape, const std::vector<ffmpeg::PieceCut>& cuts,
                                   const std::vector<SourceSpan>& spans, const std::vector<std::size_t>& ids,
                                   const CutBudget& budget) {
    std::vector<PieceBatch> batches;
    for (const auto& group : group_batches(spans, budget.runs, budget.pieces_per_run)) {
        PieceBatch batch{shape, {}};
        for (std::size_t i : group) {
            batch.cut.pieces.push_back(cuts[i]);
            batch.ids.push_back(ids[i]);
        }
        batches.push_back(std::move(batch));
    }
    return batches;
}

PieceRun cut_run(const PieceBatch& batch) {
    PieceRun run;
    run.ids = batch.ids;
    for (const auto& p : batch.cut.pieces) run.outputs.push_back(p.output);
    run.args = [cut = batch.cut](const std::vector<std::size_t>& which, const std::vector<fs::path>& to) {
        ffmpeg::BatchCut part = cut;
        part.pieces = pick(cut.pieces, which, to);
        return ffmpeg::batch_cut_args(part);
    };
    return run;
}

PieceRun weld_run(const ffmpeg::WeldBatch& batch, std::vector<std::size_t> ids) {
    PieceRun run;
    run.ids = std::move(ids);
    for (const auto& p : batch.pieces) run.outputs.push_back(p.output);
    run.args = [batch](const std::vector<std::size_t>& which, const std::vector<fs::path>& to) {
        ffmpeg::WeldBatch part = batch;
        part.pieces = pick(batch.pieces, which, to);
        return ffmpeg::weld_batch_args(part);
    };
    return run;
}

std::vector<Status> build_piece_run(const PieceRun& run, const fs::path& temp_dir, const PieceBuilt& on_built,
                                    AfterFailure after, const BatchGate& gate) {
    const BatchGate pass = gate ? gate : BatchGate([] { return checkpoint(); });
    const std::size_t n = run.ids.size();
    std::vector<std::size_t> all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = i;
    std::vector<Status> outcome(n);
    Status whole = run_pieces(run, all, temp_dir, on_built, outcome);
    // A full disk fails every piece alike: trying them one by one would only fill it again.
    if (whole || n == 1 || zn::fs::is_disk_full(whole.error())) return outcome;
    // Again one piece at a time: a failure is then that piece's own run.
    Status stopped;
    for (std::size_t i = 0; i < n; ++i) {
        outcome[i] = stopped ? pass() : stopped;
        if (outcome[i]) run_pieces(run, {i}, temp_dir, on_built, outcome);
        if (!outcome[i] && (after == AfterFailure::Stop || outcome[i].error().is_cancelled())) stopped = outcome[i];
    }
    return outcome;
}

CutBudget cores_budget(std::size_t workers) {
    workers = std::max<std::size_t>(workers, 1);
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return {workers, kMaxBatchPieces, static_cast<int>(std::max<std::size_t>(1, cores / workers))};
}

Status build_piece_batches(const std::vector<PieceBatch>& batches, std::size_t workers, const fs::path& temp_dir,
                           const PieceBuilt& on_built, const BatchGate& gate) {
    std::mutex report;
    const PieceBuilt reported = [&](std::size_t id) {
        std::lock_guard lock(report);
        if (on_built) on_built(id);
    };
    const BatchGate pass = gate ? gate : BatchGate([] { return checkpoint(); });
    std::mutex sound_lane;
    return concurrency::run_bounded(batches.size(), workers, [&](std::size_t b) -> Status {
        ZN_CHECK(pass());
        PieceRun run = cut_run(batches[b]);
        run.sound_lane = &sound_lane;
        for (auto& s : build_piece_run(run, temp_dir, reported, AfterFailure::Stop, pass))
            if (!s) return s;
        return {};
    });
}

}  // namespace zn::pipeline
