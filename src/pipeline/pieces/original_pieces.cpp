/*
 * Plans one original-voice piece from a timeline row and the render's shared settings, deriving
 * the flags that decide its sound, its burnt subtitle and its cache key, and turns a planned piece
 * into an ffmpeg cut. The key text holds every input that changes the output, and its md5 names
 * the file, so changing any input gives a new file. orig_piece_cut only reads the flags
 * plan_orig_piece set.
 */
#include "pipeline/pieces/original_pieces.hpp"

#include <cmath>

#include <fmt/format.h>

#include "ffmpeg/number_text.hpp"
#include "pipeline/plan/render_plan.hpp"
#include "pipeline/work/work_folder.hpp"
#include "text/utf8.hpp"

namespace zn::pipeline {

namespace {

constexpr double MIN_ROW_SECONDS = 0.02;

}  // namespace

std::string orig_piece_key(const std::string& video_md5, const TimelineItem& row, double speed, bool denoise_part,
                           const std::string& picture) {
    // The key is positional text: altering any field or the fixed "0.08" renames every cached
    // piece; "|dn1" appears only when denoise_part is set.
    return fmt::format("{}|orig|{}|{}|m{}|s{}|f{}{}{}", video_md5, ffmpeg::plain_decimal(row.start),
                       ffmpeg::plain_decimal(row.end), row.muted, ffmpeg::plain_decimal(speed), "0.08",
                       denoise_part ? "|dn1" : "", picture);
}

std::optional<OrigPiece> plan_orig_piece(const TimelineItem& row, std::size_t k, const OrigPieceSettings& s) {
    OrigPiece p;
    p.k = k;
    p.start = row.start;
    p.length = row.end - row.start;
    // Written as a negated comparison so a NaN length is also rejected; exactly 0.02 s gives no
    // piece.
    if (!(p.length > MIN_ROW_SECONDS)) return std::nullopt;
    p.is_gap = row.kind == TimelineKind::Gap;
    p.speed = p.is_gap ? clamp_gap_speed(row.speed) : 1.0;
    // A gap clamped to 1.0005 is not changed (under 0.001 from 1), so it is cut at speed 1 even
    // though its key records 1.0005.
    p.changed = p.is_gap && std::fabs(p.speed - 1.0) >= 0.001;
    p.silent = row.muted || p.changed;
    p.has_text = row.text && !text::trim_unicode_ws(*row.text).empty();
    p.burn = s.burn_subs && p.has_text && !row.sub_hidden;
    const std::string picture =
        (p.is_gap || !p.has_text) ? std::string("|v2") : fmt::format("|v2|b{}|st{}", p.burn, s.style_fp);
    // Denoise enters the key only when sound is kept, matching orig_piece_cut.
    p.key = orig_piece_key(s.video_md5, row, p.speed, s.denoise_output && !p.silent, picture);
    p.file_name = orig_piece_name(md5_hex(p.key));
    return p;
}

ffmpeg::PieceCut orig_piece_cut(const OrigPiece& piece, const OrigPieceSettings& settings, ffmpeg::FrameRate rate,
                                const std::optional<std::filesystem::path>& subtitle,
                                const std::filesystem::path& output) {
    ffmpeg::PieceCut cut;
    cut.start = piece.start;
    cut.speed = piece.changed ? piece.speed : 1.0;
    cut.keep_sound = !piece.silent;
    cut.denoise = settings.denoise_output && !piece.silent;
    // A given subtitle is dropped unless the piece burns text.
    cut.subtitle = piece.burn ? subtitle : std::nullopt;
    // Timed by played length: a 4 s gap at speed 2 is laid out as 2 s.
    cut.timing = ffmpeg::piece_timing(piece.length / cut.speed, rate);
    cut.output = output;
    return cut;
}

}  // namespace zn::pipeline
