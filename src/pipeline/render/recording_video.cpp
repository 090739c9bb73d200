/*
 * Builds the picture of the re-recorded render from the plan and delivers it under the voice
 * track. Each plan segment becomes a clip whose file in the work folder's pieces folder is reused
 * when it reads back. Otherwise the clip is cut from the source at the speed that stretches its
 * span to its planned length, several cuts per ffmpeg run. One InOrder reporter announces cached
 * and freshly cut clips in plan order. The clips are then joined, padded against the voice's
 * decoded length, optionally burnt with subtitles, muxed with the voice, and moved to `result`
 * only after the output check passes.
 */
#include "pipeline/render/recording_video.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ffmpeg/concat.hpp"
#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/piece_join.hpp"
#include "ffmpeg/probe.hpp"
#include "ffmpeg/recording_args.hpp"
#include "ffmpeg/runner.hpp"
#include "fs/disk_space.hpp"
#include "fs/state_file.hpp"
#include "job_control/job_control.hpp"
#include "logging/log.hpp"
#include "pipeline/pieces/in_order.hpp"
#include "pipeline/pieces/machine_budget.hpp"
#include "pipeline/work/md5_memo.hpp"
#include "pipeline/pieces/piece_batches.hpp"
#include "pipeline/pieces/piece_builder.hpp"
#include "pipeline/plan/recording_plan.hpp"
#include "pipeline/render/render_output.hpp"
#include "pipeline/render/render_space.hpp"
#include "pipeline/work/work_folder.hpp"
#include "subtitle/ass.hpp"
#include "text/utf8.hpp"

namespace zn::pipeline {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLog = "zentrik_lib::pipeline";

// Where a planned clip's file sits in the pieces folder, and whether it was found there already. A
// cached clip is neither cut again nor counted as new bytes in the space check.
struct ClipState {
    fs::path path;
    bool cached = false;
};

// One clip's progress line shows a subtitle's first 16 characters when the text is not blank,
// otherwise the clip's source span in seconds. The bar fills 55 to 75 percent: clip k=4 of n=10
// gives 55 + 20 × 5 / 10 = 65, and max(n, 1) keeps an empty plan from dividing by zero.
void report_clip(const ProgressSink& sink, const std::vector<PlanSegment>& plan, const RecordingClip& c, bool cached) {
    const PlanSegment& s = plan[c.k];
    const std::size_t n = plan.size();
    const bool has_text = s.text && !text::trim_unicode_ws(*s.text).empty();
    std::string tail = has_text ? text::utf8_prefix(*s.text, 16) : fmt::format("{:.1f}s", c.span);
    emit_progress(sink, "speed",
                  fmt::format("{} {}/{} [{}]{}{}", s.is_gap ? "间隙" : "字幕", c.k + 1, n, format_hms(s.start),
                              cached ? "（命中缓存）" : "（切割+变速）", tail),
                  static_cast<float>(55.0 + 20.0 * static_cast<double>(c.k + 1) / static_cast<double>(std::max<std::size_t>(n, 1))));
}

// Cuts the clips not found in the cache, several per ffmpeg run, reporting every clip in order.
Status build_clips(const CuttingSource& source, const ffmpeg::SourceLayout& layout, const CutBudget& budget,
                   const RecordingClips& planned, const std::vector<ClipState>& states, const fs::path& temp,
                   InOrder& reporter) {
    std::vector<std::size_t> todo;
    std::vector<SourceSpan> spans;
    std::vector<ffmpeg::PieceCut> cuts;
    for (std::size_t j = 0; j < states.size(); ++j) {
        // Cached clips were already marked done by the caller, so only the rest are cut here.
        if (states[j].cached) continue;
        const RecordingClip& c = planned.clips[j];
        ffmpeg::PieceCut cut;
        cut.start = c.start;
        // A 6 s source span filling a 4 s clip plays at speed 1.5.
        cut.speed = c.span / c.timing.seconds;  // the span fills the clip
        // The clips carry no sound of their own; the voice track supplies all of it at the mux.
        cut.keep_sound = false;
        cut.timing = c.timing;
        cut.output = states[j].path;
        cuts.push_back(cut);
        todo.push_back(j);
        spans.push_back({c.start, c.start + c.span});
    }
    // With every clip cached, no ffmpeg run is started at all.
    if (todo.empty()) return {};
    auto batches = batch_cuts(cut_shape(source.path(), layout, budget), cuts, spans, todo, budget);
    return build_piece_batches(batches, budget.runs, temp, [&](std::size_t j) { reporter.done(j); });
}

// The mux under the voice track; without its padding when that run fails.
Status mux_voice(const fs::path& picture, const fs::path& voice, const fs::path& output, double voice_seconds) {
    auto args = ffmpeg::mux_voice_args(picture, voice, output, voice_seconds);
    ffmpeg::log_exec("ffmpeg", args);
    auto run = ZN_TRY(ffmpeg::capture_ffmpeg(args));
    if (run.status.success()) {
        logging::debug(kLog, "mux 合成完成", {{"audio_dur", fmt::format("{}", voice_seconds)}});
        return {};
    }
    // A full disk is returned as it is, because the plain retry would write as much again. Only
    // other failures fall back to the mux without padding.
    if (auto full = ffmpeg::disk_full_failure(args, run.err)) return fail(*full);
    logging::warn(kLog, "mux tpad 失败，降级为无 tpad 重编码");
    return ffmpeg::run_ffmpeg(ffmpeg::mux_voice_plain_args(picture, voice, output, voice_seconds));
}

}  // namespace

Result<fs::path> render_recording_video(const fs::path& video, const ffmpeg::VideoInfo& info,
                                        const CuttingSource& source,
                                        const std::vector<PlanSegment>& plan,
                                        const fs::path& voice, const fs::path& temp, const fs::path& result,
                                        const SubStyle& style, const ProgressSink& sink, bool burn_subs) {
    emit_progress(sink, "cut", fmt::format("处理 {} 个视频片段（切割+变速）...", plan.size()), 55.0f);
    const std::string md5 = remembered_file_md5(video).value_or("");
    const fs::path clip_dir = work_dir_for(video) / PIECES_DIR;
    std::error_code ec;
    fs::create_directories(clip_dir, ec);
    const auto layout = ZN_TRY(ffmpeg::read_source_layout(video));
    // This is the same budget run_recording checked before cutting the recording; here it sizes
    // the batches of clip cuts.
    const CutBudget budget = ZN_TRY(render_cut_budget(info.width, info.height));
    const auto planned = plan_recording_clips(plan, md5, ffmpeg::piece_frame_rate(layout));

    // A clip of the same key is the same clip; one that does not read is built again.
    std::vector<ClipState> states;
    std::size_t hits = 0;
    for (const auto& c : planned.clips) {
        ClipState s{clip_dir / c.file_name};
        s.cached = take_cached_piece(s.path).has_value();
        if (s.cached) ++hits;
        states.push_back(std::move(s));
    }
    // output_seconds counts every clip, while new_piece_seconds counts only the clips still to
    // cut. A fully cached rerun therefore asks for room only for the output's copies.
    RenderSize size;
    for (std::size_t j = 0; j < states.size(); ++j) {
        size.output_seconds += planned.clips[j].timing.seconds;
        if (!states[j].cached) size.new_piece_seconds += planned.clips[j].timing.seconds;
    }
    size.work_copies = burn_subs ? 4 : 3;  // joined, padded, subtitled, muxed
    ZN_CHECK(check_render_space(video, info.duration, work_dir_for(video), result.parent_path(), size));
    ZN_CHECK(checkpoint());
    InOrder reporter(states.size(), [&](std::size_t j) { report_clip(sink, plan, planned.clips[j], states[j].cached); });
    // Cached clips are marked done before any cutting, so InOrder can report each one as soon as
    // every clip before it is done.
    for (std::size_t j = 0; j < states.size(); ++j)
        if (states[j].cached) reporter.done(j);
    ZN_CHECK(build_clips(source, layout, budget, planned, states, temp, reporter));
    emit_progress(sink, "speed",
                  fmt::format("✅ 片段处理完成：共 {} 段，{} 段命中缓存（跳过切割变速）", states.size(), hits), 75.0f);
    logging::info(kLog, fmt::format("音画累积纠偏：目标 {:.2f}s / 实际 {:.2f}s / 残差 {:.3f}s", planned.target,
                                    planned.actual, planned.actual - planned.target));
    if (states.empty()) return fail(AppError::Invalid("没有有效片段"));

    emit_progress(sink, "concat", "拼接片段...", 78.0f);
    std::vector<ffmpeg::JoinPiece> joins;
    // Each clip is joined with its planned length, the same seconds its cut was stretched to.
    for (std::size_t j = 0; j < states.size(); ++j) joins.push_back({states[j].path, planned.clips[j].timing.seconds});
    const fs::path joined = temp / "_concat_temp.mp4";
    ZN_CHECK(ffmpeg::join_rendered_pieces(joins, ffmpeg::piece_frame_rate(layout), joined));
    // The voice's decoded length is the length the picture is padded against, and the length the
    // muxed output is checked against at delivery.
    const double voice_seconds = ZN_TRY(ffmpeg::read_sound_length(voice));
    const fs::path padded = temp / "_concat_padded.mp4";
    ZN_CHECK(ffmpeg::run_ffmpeg(
        ffmpeg::pad_picture_args(joined, padded, picture_pad_seconds(voice_seconds, planned.actual))));

    const auto lines = output_subtitle_lines(plan);
    fs::path picture = padded;
    if (burn_subs) {
        const fs::path ass = temp / "subtitles.ass";
        ZN_CHECK(zn::fs::write_bytes(ass, subtitle::build_ass(lines, style, info.width, info.height)));
        emit_progress(sink, "burn", "烧录字幕...", 85.0f);
        picture = temp / "_concat_subs.mp4";
        // If burning while keeping the sound fails for any reason but a full disk, the burn is run
        // again without audio. A full disk ends the render, since a retry would need the same
        // space.
        if (Status burnt = ffmpeg::run_ffmpeg(ffmpeg::burn_subtitles_args(padded, ass, picture, true)); !burnt) {
            if (zn::fs::is_disk_full(burnt.error())) return fail(burnt.error());
            logging::warn(kLog, "烧字幕保留原声失败，降级为无音频 -an");
            ZN_CHECK(ffmpeg::run_ffmpeg(ffmpeg::burn_subtitles_args(padded, ass, picture, false)));
        }
    }

    emit_progress(sink, "mux", "合成最终视频（画面+音频）...", 92.0f);
    // The mux is written into the run's temp folder under the result's own name. A video that
    // fails the output check therefore never replaces whatever sits at `result`.
    const fs::path muxed = temp / result.filename();
    ZN_CHECK(mux_voice(picture, voice, muxed, voice_seconds));
    ZN_CHECK(deliver_render(muxed, result, lines, voice_seconds));
    report_render_done(sink, result);
    return result;
}

}  // namespace zn::pipeline
