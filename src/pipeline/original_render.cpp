/*
 * Renders a video with its own sound from the enabled timeline rows. Each row gets a planned
 * piece. A piece already in the work folder with a usable length is reused, and the rest are cut
 * in ffmpeg batches, with subtitles burned in when the plan asks for it. The pieces' real lengths
 * then time the SRT lines end to end, before the pieces are joined in a fresh temporary folder and
 * delivered beside the source.
 */
#include "pipeline/original_render.hpp"

#include <algorithm>
#include <fstream>
#include <optional>

#include <fmt/format.h>

#include "ffmpeg/concat.hpp"
#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/probe.hpp"
#include "job_control/job_control.hpp"
#include "pipeline/in_order.hpp"
#include "pipeline/piece_batches.hpp"
#include "pipeline/piece_builder.hpp"
#include "pipeline/render_output.hpp"
#include "pipeline/render_plan.hpp"
#include "pipeline/work_folder.hpp"
#include "subtitle/ass.hpp"
#include "text/utf8.hpp"

namespace zn::pipeline {

namespace fs = std::filesystem;

namespace {

// Cached pieces at or below this length count as unusable.
constexpr double MIN_PIECE_SECONDS = 0.01;

// One kept row on its way: skipped, found in the cache, or to be cut.
struct RowState {
    const TimelineItem* row = nullptr;
    std::optional<OrigPiece> piece;  // none: too short, no piece and no report
    fs::path path;
    double length = 0.0;
    // `done` marks rows that need no cut (skipped, cached or already built); `cached` marks only
    // the reused ones.
    bool cached = false;
    bool done = false;
};

// The first `n` characters of a text.
std::string first_chars(const std::string& s, std::size_t n) {
    // Counted in code points, not bytes, so the cut never splits a UTF-8 sequence.
    auto cps = text::utf8_decode(s);
    if (cps.size() > n) cps.resize(n);
    return text::utf8_encode(cps);
}

// Length of a cached piece when it reads as one of ours and lasts longer than the minimum.
std::optional<double> usable_piece(const fs::path& p) {
    auto length = ffmpeg::read_piece_length(p);
    // A piece whose length cannot be read counts as unusable, like one of 0.01 s or less.
    if (length && *length > MIN_PIECE_SECONDS) return *length;
    return std::nullopt;
}

Status write_text_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return fail(AppError::Io("无法写入 " + text::path_to_text(path)));
    return {};
}

// The progress line of a row once it is done: none for a row too short to be a piece.
void report_row(const ProgressSink& sink, const RowState& s, std::size_t k, std::size_t n) {
    if (!s.piece) return;
    const TimelineItem& row = *s.row;
    const double len = row.end - row.start;
    // Text rows show their first 16 characters. Other rows show their length, e.g. 2.5 s as
    // "2.5s".
    std::string tail = s.piece->has_text ? first_chars(*row.text, 16) : fmt::format("{:.1f}s", len);
    // Progress runs from 5 to 75 over the rows: row k of n reports 5 + 70·(k+1)/n, e.g. the 2nd of
    // 4 reports 40.
    emit_progress(sink, "cut",
                  fmt::format("{} {}/{} [{}]{}{}", s.piece->is_gap ? "间隙" : "字幕", k + 1, n, format_hms(row.start),
                              s.cached ? "（命中缓存）" : "（切割）", tail),
                  static_cast<float>(5.0 + 70.0 * static_cast<double>(k + 1) / static_cast<double>(n)));
}

// Cuts every row that has no usable piece yet, several rows per ffmpeg run.
Status cut_missing_pieces(const fs::path& video, const ffmpeg::VideoInfo& info, const SubStyle& style,
                          const OrigPieceSettings& settings, const fs::path& temp, std::vector<RowState>& rows,
                          InOrder& reporter) {
    // Only rows that are neither cached nor skipped are cut; when there are none, the layout is
    // never read.
    std::vector<std::size_t> todo;
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (!rows[k].done) todo.push_back(k);
    if (todo.empty()) return {};

    auto layout = ZN_TRY(ffmpeg::read_source_layout(video));
    const ffmpeg::FrameRate rate = ffmpeg::piece_frame_rate(layout.base_rate, layout.average_rate);
    const std::size_t workers = render_concurrency();

    std::vector<ffmpeg::PieceCut> cuts;
    std::vector<SourceSpan> spans;
    for (std::size_t k : todo) {
        const OrigPiece& piece = *rows[k].piece;
        std::optional<fs::path> ass;
        // Burned subtitles get a one-line ASS file per row whose line spans 0 to 36000 s, so it
        // covers the whole piece.
        if (piece.burn) {
            ass = temp / seg_sub_name(k);
            auto text = subtitle::build_ass({SubLine{*rows[k].row->text, 0.0, 36000.0}}, style, info.width, info.height);
            ZN_CHECK(write_text_file(*ass, text));
        }
        cuts.push_back(orig_piece_cut(piece, settings, rate, ass, rows[k].path));
        spans.push_back({piece.start, piece.start + piece.length});
    }

    auto batches = batch_cuts(cut_shape(video, layout, workers), cuts, spans, todo, workers);
    return build_piece_batches(batches, workers, temp, [&](std::size_t k) {
        rows[k].done = true;
        reporter.done(k);
    });
}

}  // namespace

Result<fs::path> run_phase2_original(const ProgressSink& sink, const fs::path& video,
                                     const std::vector<TimelineItem>& rows, const SubStyle& style, bool burn_subs,
                                     bool denoise_output) {
    // Checked before any folder is made beside it.
    auto info = ZN_TRY(ffmpeg::probe_source_video(video));
    fs::path parent = video_parent_dir(video);
    fs::path work = work_dir_for(video);
    fs::path temp = ZN_TRY(fresh_temp_dir(work, TEMP_ORIGINAL));
    TempDirGuard guard(temp);

    std::vector<RowState> kept;
    // Only enabled rows are kept, and `k` below indexes this kept list, not the caller's rows.
    for (const auto& r : rows)
        if (r.enabled) kept.push_back({&r});
    const std::size_t n = kept.size();
    emit_progress(sink, "cut", fmt::format("处理 {} 个视频片段（原声模式）...", n), 5.0f);

    OrigPieceSettings settings;
    settings.video_md5 = file_md5(video).value_or("");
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
        // A row planned to no piece is done at once. It is never cut, reported, joined or given a
        // subtitle line.
        s.piece = plan_orig_piece(*s.row, k, settings);
        if (!s.piece) {
            s.done = true;
            continue;
        }
        s.path = pieces_dir / s.piece->file_name;
        if (auto cached = usable_piece(s.path)) {
            s.length = *cached;
            s.cached = s.done = true;
            ++cache_hits;
        } else {
            fs::remove(s.path, ec);  // a piece that does not read is built again
        }
    }

    InOrder reporter(n, [&](std::size_t k) { report_row(sink, kept[k], k, n); });
    for (std::size_t k = 0; k < n; ++k)
        if (kept[k].done) reporter.done(k);
    ZN_CHECK(cut_missing_pieces(video, info, style, settings, temp, kept, reporter));

    std::vector<ffmpeg::JoinPiece> joins;
    std::vector<SubLine> lines;
    double cursor = 0.0;
    for (auto& s : kept) {
        if (!s.piece) continue;
        if (!s.cached) {
            // A freshly cut piece is measured. If that fails, its length is estimated as planned
            // length over speed, e.g. 4 s at speed 1.25 gives 3.2 s, or the planned length when
            // the speed was not changed.
            auto length = ffmpeg::read_piece_length(s.path);
            s.length = length ? *length : s.piece->length / (s.piece->changed ? s.piece->speed : 1.0);
        }
        joins.push_back({s.path, s.length});
        // Subtitle lines follow the real piece lengths laid end to end, so a 3.2 s piece after a 2
        // s one is timed 2 to 5.2 s. Gaps and hidden rows still advance the cursor but get no
        // line.
        if (!s.piece->is_gap && !s.row->sub_hidden) lines.push_back({s.row->text.value_or(""), cursor, cursor + s.length});
        cursor += s.length;
    }
    emit_progress(sink, "cut",
                  fmt::format("✅ 片段处理完成：共 {} 段，{} 段命中缓存（跳过切割）", joins.size(), cache_hits), 75.0f);

    emit_progress(sink, "concat", "拼接片段...", 80.0f);
    const fs::path joined = temp / CONCAT_ORIGINAL_FILE;
    ZN_CHECK(ffmpeg::join_pieces(joins, joined));

    const fs::path output = parent / fmt::format("{}_原声.mp4", file_stem_or_output(video));
    ZN_CHECK(deliver_render(joined, output, lines));
    report_render_done(sink, output);
    return output;
}

}  // namespace zn::pipeline
