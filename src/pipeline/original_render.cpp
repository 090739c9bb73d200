#include "pipeline/original_render.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <fmt/format.h>

#include "ffmpeg/number_text.hpp"
#include "ffmpeg/concat.hpp"
#include "ffmpeg/op_args.hpp"
#include "ffmpeg/operations.hpp"
#include "ffmpeg/probe.hpp"
#include "ffmpeg/runner.hpp"
#include "job_control/job_control.hpp"
#include "pipeline/render_plan.hpp"
#include "pipeline/work_folder.hpp"
#include "subtitle/ass.hpp"
#include "subtitle/srt.hpp"
#include "text/utf8.hpp"

namespace zn::pipeline {

namespace fs = std::filesystem;

namespace {

constexpr double FADE_SECONDS = 0.08;
constexpr double MIN_ROW_SECONDS = 0.02;
constexpr double MIN_PIECE_SECONDS = 0.01;

struct KeptPiece {
    fs::path path;
    const TimelineItem* row;
    double length;
};

// The first `n` characters of a text.
std::string first_chars(const std::string& s, std::size_t n) {
    auto cps = text::utf8_decode(s);
    if (cps.size() > n) cps.resize(n);
    return text::utf8_encode(cps);
}

// Length of a finished piece when it probes longer than the minimum.
std::optional<double> usable_piece(const fs::path& p) {
    std::error_code ec;
    if (!fs::exists(p, ec)) return std::nullopt;
    auto d = ffmpeg::probe_duration(p);
    if (d && *d > MIN_PIECE_SECONDS) return *d;
    return std::nullopt;
}

// Silent pieces carry a generated 44.1 kHz stereo track; the pieces that keep the
// source's sound are resampled to the same while they are faded, so the join can
// copy the streams without mixing audio formats.
constexpr std::string_view JOIN_AUDIO_FORMAT = ",aformat=sample_rates=44100:channel_layouts=stereo";

Status fade_to_join_format(const fs::path& input, const fs::path& output, double clip_seconds) {
    auto args = ffmpeg::fade_audio_args(input, output, clip_seconds, FADE_SECONDS);
    auto af = std::find(args.begin(), args.end(), "-af");
    if (af == args.end() || af + 1 == args.end()) return fail(AppError::Ffmpeg("fade arguments without -af"));
    (af + 1)->append(JOIN_AUDIO_FORMAT);
    auto tail = ffmpeg::aac_tail();
    args.insert(args.end() - 1, tail.begin(), tail.end());
    return ffmpeg::run_ffmpeg(args);
}

Status write_text_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return fail(AppError::Io("无法写入 " + text::path_to_text(path)));
    return {};
}

}  // namespace

std::string orig_piece_key(const std::string& video_md5, const TimelineItem& row, double speed, bool denoise_part,
                           const std::string& picture) {
    return fmt::format("{}|orig|{}|{}|m{}|s{}|f{}{}{}", video_md5, ffmpeg::plain_decimal(row.start),
                       ffmpeg::plain_decimal(row.end), row.muted, ffmpeg::plain_decimal(speed), "0.08",
                       denoise_part ? "|dn1" : "", picture);
}

Result<fs::path> run_phase2_original(const ProgressSink& sink, const fs::path& video,
                                     const std::vector<TimelineItem>& rows, const SubStyle& style, bool burn_subs,
                                     bool denoise_output) {
    fs::path parent = video_parent_dir(video);
    fs::path work = work_dir_for(video);
    fs::path temp = ZN_TRY(fresh_temp_dir(work, TEMP_ORIGINAL));
    TempDirGuard guard(temp);

    std::vector<const TimelineItem*> kept;
    for (const auto& r : rows)
        if (r.enabled) kept.push_back(&r);
    const std::size_t n = kept.size();
    emit_progress(sink, "cut", fmt::format("处理 {} 个视频片段（原声模式）...", n), 5.0f);

    std::string md5 = file_md5(video).value_or("");
    fs::path pieces_dir = work / PIECES_DIR;
    std::error_code ec;
    fs::create_directories(pieces_dir, ec);
    auto info = ZN_TRY(ffmpeg::probe_video(video));
    std::string fingerprint = style_fingerprint(style);

    std::vector<KeptPiece> pieces;
    std::size_t cache_hits = 0;
    for (std::size_t k = 0; k < n; ++k) {
        ZN_CHECK(checkpoint());
        const TimelineItem& row = *kept[k];
        const double len = row.end - row.start;
        if (len <= MIN_ROW_SECONDS) continue;

        const bool is_gap = row.kind == TimelineKind::Gap;
        const double speed = is_gap ? clamp_gap_speed(row.speed) : 1.0;
        const bool changed = is_gap && std::fabs(speed - 1.0) >= 0.001;
        const bool silent = row.muted || changed;
        const bool has_text = row.text && !text::trim_unicode_ws(*row.text).empty();
        const bool burn = burn_subs && has_text && !row.sub_hidden;
        const std::string picture =
            (is_gap || !has_text) ? std::string("|v2") : fmt::format("|v2|b{}|st{}", burn, fingerprint);
        const std::string key = orig_piece_key(md5, row, speed, denoise_output && !silent, picture);
        const fs::path piece = pieces_dir / orig_piece_name(md5_hex(key));

        double length = 0.0;
        std::string_view note;
        if (auto cached = usable_piece(piece)) {
            length = *cached;
            ++cache_hits;
            note = "（命中缓存）";
        } else {
            fs::remove(piece, ec);
            std::optional<fs::path> ass;
            if (burn) {
                ass = temp / seg_sub_name(k);
                auto text = subtitle::build_ass({SubLine{*row.text, 0.0, 36000.0}}, style, info.width, info.height);
                ZN_CHECK(write_text_file(*ass, text));
            }
            // Built under a temporary name and renamed, so a piece in the cache is always whole.
            const fs::path raw = temp / seg_raw_name(k);
            const fs::path part = temp / fmt::format("seg_{:04}_piece.mp4", k);
            if (silent) {
                ZN_CHECK(ffmpeg::cut_video_no_audio(video, raw, row.start, len));
                ZN_CHECK(ffmpeg::speed_video_with_silence(raw, part, speed, ass));
            } else {
                ZN_CHECK(ffmpeg::cut_clip(video, raw, row.start, len, denoise_output, ass));
                ZN_CHECK(fade_to_join_format(raw, part, len));
            }
            fs::rename(part, piece, ec);
            if (ec) return fail(AppError::Io(ec));
            auto probed = ffmpeg::probe_duration(piece);
            length = probed ? *probed : len / speed;
            note = "（切割）";
        }
        pieces.push_back({piece, &row, length});
        std::string tail = has_text ? first_chars(*row.text, 16) : fmt::format("{:.1f}s", len);
        emit_progress(sink, "cut",
                      fmt::format("{} {}/{} [{}]{}{}", is_gap ? "间隙" : "字幕", k + 1, n, format_hms(row.start), note,
                                  tail),
                      static_cast<float>(5.0 + 70.0 * static_cast<double>(k + 1) / static_cast<double>(std::max<std::size_t>(n, 1))));
    }
    emit_progress(sink, "cut",
                  fmt::format("✅ 片段处理完成：共 {} 段，{} 段命中缓存（跳过切割）", pieces.size(), cache_hits), 75.0f);

    emit_progress(sink, "concat", "拼接片段...", 80.0f);
    std::vector<fs::path> inputs;
    for (const auto& p : pieces) inputs.push_back(p.path);
    const fs::path joined = temp / CONCAT_ORIGINAL_FILE;
    ZN_CHECK(ffmpeg::concat_videos(inputs, joined));

    std::vector<SubLine> lines;
    double cursor = 0.0;
    for (const auto& p : pieces) {
        if (p.row->kind != TimelineKind::Gap && !p.row->sub_hidden)
            lines.push_back({p.row->text.value_or(""), cursor, cursor + p.length});
        cursor += p.length;
    }

    const fs::path output = parent / fmt::format("{}_原声.mp4", file_stem_or_output(video));
    ZN_CHECK(move_file(joined, output));
    fs::path srt = output;
    srt.replace_extension("srt");
    ZN_CHECK(subtitle::write_srt(lines, srt));

    emit_progress(sink, "done", fmt::format("完成 → {}", text::path_to_text(output)), 100.0f);
    return output;
}

}  // namespace zn::pipeline
