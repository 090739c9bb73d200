#pragma once
// Runs the ffmpeg runs that build pieces (piece_args.hpp, weld_args.hpp),
// several at once on the worker pool, and puts each piece's two parts together. Every piece is written to a temporary
// file and renamed onto its output only when whole, so a piece that exists is
// complete. The job's checkpoint (pause and cancel) is honoured before each
// batch; after a cancel or a failure no further batch starts and the running
// ones finish. A batch that fails is run again one piece at a time, so the
// error is that piece's own run (not on a full disk: that fails them all alike).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config_store/app_config.hpp"
#include "core/error.hpp"
#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/piece_args.hpp"
#include "ffmpeg/weld_args.hpp"
#include "pipeline/pieces/cut_budget.hpp"
#include "pipeline/pieces/piece_batches.hpp"

namespace zn::pipeline {

struct PieceBatch {
    ffmpeg::BatchCut cut;
    std::vector<std::size_t> ids;  // the caller's id of each piece of `cut`, in the same order
};

// The ffmpeg runs (pictures, sounds) that write several pieces, of any kind.
struct PieceRun {
    std::vector<std::size_t> ids;                 // the caller's id of each piece
    std::vector<std::filesystem::path> outputs;   // where each piece ends up
    // The arguments of the runs that write the pieces at positions `which` (all
    // of them, or one for the retry), each to the matching path of `to`.
    std::function<ffmpeg::PieceRunArgs(const std::vector<std::size_t>& which,
                                       const std::vector<std::filesystem::path>& to)>
        args;
    // Shared by the runs of batches made at once: their sound runs take turns.
    // A sound run is short beside its picture run, and two at once added a
    // whole ffmpeg process to the render's peak memory for no gain in time.
    std::mutex* sound_lane = nullptr;
};

// A run over `source` at the rate its pieces are made in, with the budget's
// picture encoder threads, without pieces yet.
ffmpeg::BatchCut cut_shape(const std::filesystem::path& source, const ffmpeg::SourceLayout& layout,
                           const CutBudget& budget);

// A render's cuts in runs of consecutive pieces (group_batches over their
// source spans, at most the budget's pieces per run), each run shaped like
// `shape` (source, rate, sound, threads).
std::vector<PieceBatch> batch_cuts(const ffmpeg::BatchCut& shape, const std::vector<ffmpeg::PieceCut>& cuts,
                                   const std::vector<SourceSpan>& spans, const std::vector<std::size_t>& ids,
                                   const CutBudget& budget);

PieceRun cut_run(const PieceBatch& batch);
PieceRun weld_run(const ffmpeg::WeldBatch& batch, std::vector<std::size_t> ids);

// Called once per finished piece (from a worker thread, never two at once).
using PieceBuilt = std::function<void(std::size_t id)>;
// Asked before each batch (and each single-piece retry); a failure stops the run.
using BatchGate = std::function<Status()>;

// Answers the failure of the earliest batch that failed (a cancel included), or success.
// The gate defaults to the job's checkpoint (pause and cancel of the running job).
Status build_piece_batches(const std::vector<PieceBatch>& batches, std::size_t workers,
                           const std::filesystem::path& temp_dir, const PieceBuilt& on_built,
                           const BatchGate& gate = {});

// Length of a cached piece when it reads as one of ours and lasts longer than
// 0.01 s; none otherwise, and the file (cut short or not ours) is removed so
// that it is built again.
std::optional<double> take_cached_piece(const std::filesystem::path& piece);

// Writes the subtitle a piece burns in: `text` as one line that covers the
// whole piece, whatever its length, in "seg_{index:04}_sub.ass" in `temp_dir`.
// Answers its path.
Result<std::filesystem::path> write_piece_subtitle(const std::filesystem::path& temp_dir, std::size_t index,
                                                   const std::string& text, const SubStyle& style,
                                                   std::uint32_t width, std::uint32_t height);

// What a retry one piece at a time does after a piece failed: leave the rest
// (they answer that failure) or build them too. A cancel always stops it.
enum class AfterFailure { Stop, Continue };

// One run on the calling thread (no checkpoint before it): answers every
// piece's outcome in order. When the whole run fails, each piece is run alone,
// the gate (by default the checkpoint) before each. `on_built` is called from
// this thread only.
std::vector<Status> build_piece_run(const PieceRun& run, const std::filesystem::path& temp_dir,
                                    const PieceBuilt& on_built, AfterFailure after, const BatchGate& gate = {});

// The budget of `workers` runs at once on this machine, with no limit from memory:
// as many pieces per run as batching allows, the cores shared among the runs.
CutBudget cores_budget(std::size_t workers);

}  // namespace zn::pipeline
