/*
 * Renders the version with the speaker's own voice. run_phase2_original wraps each enabled row in
 * a RowState and plans its piece. It then takes cached pieces from the pieces folder, checks disk
 * space, and cuts the remaining rows through cut_missing_pieces. Rows already skipped or cached
 * are marked done before cutting, and the cutter's callback marks the rest, both feeding the
 * InOrder reporter. The pieces are finally joined in row order, with subtitle lines laid on the
 * output's time line.
 */
#include "pipeline/render/original_render.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/piece_join.hpp"
#include "ffmpeg/video_facts.hpp"
#include "job_control/job_control.hpp"
#include "pipeline/context/cutting_source.hpp"
#include "pipeline/pieces/in_order.hpp"
#include "pipeline/pieces/machine_budget.hpp"
#include "pipeline/work/md5_memo.hpp"
#include "pipeline/pieces/original_piece_cutter.hpp"
#include "pipeline/pieces/piece_builder.hpp"
#include "pipeline/render/render_output.hpp"
#include "pipeline/plan/render_plan.hpp"
#include "pipeline/render/render_space.hpp"
#include "pipeline/work/run_temp_dir.hpp"
#include "pipeline/work/work_folder.hpp"
#include "text/utf8.hpp"

namespace zn::pipeline {

namespace fs = std::filesystem;

namespace {

// One kept row on its way: skipped, found in the cache, or to be cut.
struct RowState {
    // Points into the caller's rows, which must outlive the state.
    const TimelineItem* row = nullptr;
    std::optional<OrigPiece> piece;  // none: too short, no piece and no report
    fs::path path;
    double length = 0.0;
    bool cached = false;
    // True once nothing is left to cut for the row: skipped, cached or cut.
    bool done = false;
};

// The first `n` characters of a text.
std::string first_chars(const std::string& s, std::size_t n) {
    auto cps = text::utf8_decode(s);
    if (cps.size() > n) cps.resize(n);
    return text::utf8_encode(cps);
}

// The progress line of a row once it is done: none for a row too short to be a piece.
void report_row(const ProgressSink& sink, const RowState& s, std::size_t k, std::size_t n) {
    // A skipped row still counts in k and n, so the shown numbers can jump.
    if (!s.piece) return;
    const TimelineItem& row = *s.row;
    const double len = row.end - row.start;
    std::string tail = s.piece->has_text ? first_chars(*row.text, 16) : fmt::format("{:.1f}s", len);
    emit_progress(sink, "cut",
                  fmt::format("{} {}/{} [{}]{}{}", s.piece->is_gap ? "间隙" : "字幕", k + 1, n, format_hms(row.start),
                              s.cached ? "（命中缓存）" : "（切割）", tail),
                  static_cast<float>(5.0 + 70.0 * static_cast<double>(k + 1) / static_cast<double>(n)));
}

// How long the pieces still to cut and the output will be.
RenderSize planned_size(const std::vector<RowState>& rows) {
    RenderSize size;
    for (const auto& s : rows) {
        if (!s.piece) continue;
        // An uncut piece is estimated as its length over its speed when changed, so 6 s at speed
        // 1.5 gives 4 s. A cached piece uses its measured length.
        const double planned = s.piece->length / (s.piece->changed ? s.piece->speed : 1.0);
        size.output_seconds += s.cached ? s.length : planned;
        if (!s.cached) size.new_piece_seconds += planned;
    }
    return size;
}

// Cuts every row that has no usable piece yet, several rows per ffmpeg run.
Status cut_missing_pieces(const fs::path& video, const ffmpeg::VideoInfo& info, const ffmpeg::SourceLayout& layout,
                          const CutBudget& budget, const SubStyle& style, const OrigPieceSettings& settings, const fs::path& temp,
                          std::vector<RowState>& rows, InOrder& reporter) {
    std::vector<OrigPieceJob> jobs;
    // Only unfinished rows become jobs. A row without a piece is always marked done, so *piece is
    // set here.
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (!rows[k].done) jobs.push_back({k, *rows[k].piece, rows[k].row->text.value_or(""), rows[k].path});
    // When everything came from the cache, no cutting source is made.
    if (jobs.empty()) return {};
    const CuttingSource cutting(video, layout, temp);
    OrigPieceSource source{cutting.path(), layout, info.width, info.height, style, settings};
    return cut_orig_pieces(source, jobs, temp, budget, [&](std::size_t k) {
        // Marks the row done before reporting it, so the row's state is final when reported.
        rows[k].done = true;
        reporter.done(k);
    });
}

}  // namespace

Result<fs::path> run_phase2_original(const ProgressSink& sink, const fs::path& video,
                                     const std::vector<TimelineItem>& rows, const SubStyle& style, bool burn_subs,
                                     bool denoise_output) {
    // Checked before any folder is made beside it.
    auto info = ZN_TRY(ffmpeg::source_video_facts(video));
    const CutBudget budget = ZN_TRY(render_cut_budget(info.width, info.height));
    fs::path parent = video_parent_dir(video);
    fs::path work = work_dir_for(video);
    const RunTempDir run_dir = ZN_TRY(RunTempDir::claim(work, TEMP_ORIGINAL));
    const fs::path& temp = run_dir.path();

    std::vector<RowState> kept;
    for (const auto& r : rows)
        if (r.enabled) kept.push_back({&r});
    const std::size_t n = kept.size();
    emit_progress(sink, "cut", fmt::format("处理 {} 个视频片段（原声模式）...", n), 5.0f);

    OrigPieceSettings settings;
    // An empty digest when the video cannot be hashed.
    settings.video_md5 = remembered_file_md5(video).value_or("");
    settings.style_fp = style_fingerprint(style);
    settings.burn_subs = burn_subs;
    settings.denoise_output = denoise_output;
    fs::path pieces_dir = work / PIECES_DIR;
    std::error_code ec;
    fs::create_directories(pieces_dir, ec);
    ZN_CHECK(checkpoint());

    std::size_t cache_hits = 0;
    for (std::size_t k = 0; k < n; ++k) {
        RowState& s = kept[k];
        // No piece means a row too short, which is done without a path or a report.
        s.piece = plan_orig_piece(*s.row, k, settings);
        if (!s.piece) {
            s.done = true;
            continue;
        }
        s.path = pieces_dir / s.piece->file_name;
        // A usable cached piece answers its length, and the row skips cutting.
        if (auto cached = take_cached_piece(s.path)) {
            s.length = *cached;
            s.cached = s.done = true;
            ++cache_hits;
        }
    }

    // Checked after the cache pass, so only rows still to cut count as new work.
    ZN_CHECK(check_render_space(video, info.duration, work, parent, planned_size(kept)));

    InOrder reporter(n, [&](std::size_t k) { report_row(sink, kept[k], k, n); });
    for (std::size_t k = 0; k < n; ++k)
        if (kept[k].done) reporter.done(k);
    // Read from the video directly; this render keeps no context with a remembered layout.
    const auto layout = ZN_TRY(ffmpeg::read_source_layout(video));
    ZN_CHECK(cut_missing_pieces(video, info, layout, budget, style, settings, temp, kept, reporter));

    std::vector<ffmpeg::JoinPiece> joins;
    std::vector<SubLine> lines;
    double cursor = 0.0;
    for (auto& s : kept) {
        if (!s.piece) continue;
        // Cut pieces are measured only after cutting.
        if (!s.cached) s.length = built_piece_length(*s.piece, s.path);
        joins.push_back({s.path, s.length});
        // Lines sit on the output time line. Pieces of 3.0 s and 2.5 s place the second line at
        // 3.0..5.5. A hidden subtitle still advances the cursor.
        if (!s.piece->is_gap && !s.row->sub_hidden) lines.push_back({s.row->text.value_or(""), cursor, cursor + s.length});
        cursor += s.length;
    }
    emit_progress(sink, "cut",
                  fmt::format("✅ 片段处理完成：共 {} 段，{} 段命中缓存（跳过切割）", joins.size(), cache_hits), 75.0f);

    emit_progress(sink, "concat", "拼接片段...", 80.0f);
    const fs::path joined = temp / CONCAT_ORIGINAL_FILE;
    ZN_CHECK(ffmpeg::join_rendered_pieces(joins, ffmpeg::piece_frame_rate(layout), joined));

    const fs::path output = parent / fmt::format("{}_原声.mp4", file_stem_or_output(video));
    // cursor now holds the total output length.
    ZN_CHECK(deliver_render(joined, output, lines, cursor));
    report_render_done(sink, output);
    return output;
}

}  // namespace zn::pipeline
