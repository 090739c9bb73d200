/*
 * Renders the synthesized-voice version of an edited video. run_phase2_clone probes the source,
 * claims a run temporary folder, builds the context and plan, and checks disk space with
 * planned_size before any piece is made. It then builds the pieces several at once, and
 * PieceReporter reports each as it becomes ready. kept_pieces turns the per-piece results into the
 * clips to join and stops at the first failure. A background thread writes the spoken track from
 * those pieces while the clips are joined, and the joined video is delivered with its subtitles
 * and recorded in the processed registry.
 */
#include "pipeline/render/clone_render.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "ffmpeg/piece_join.hpp"
#include "ffmpeg/video_facts.hpp"
#include "pipeline/pieces/ai_segments.hpp"
#include "pipeline/pieces/machine_budget.hpp"
#include "pipeline/plan/new_times.hpp"
#include "pipeline/render/render_output.hpp"
#include "pipeline/pieces/ai_pieces.hpp"
#include "pipeline/pieces/ai_speech.hpp"
#include "pipeline/plan/render_plan.hpp"
#include "pipeline/context/render_context.hpp"
#include "pipeline/context/segment_plan.hpp"
#include "pipeline/context/new_times_file.hpp"
#include "pipeline/render/render_space.hpp"
#include "pipeline/work/run_temp_dir.hpp"
#include "pipeline/render/spoken_track.hpp"
#include "pipeline/work/work_folder.hpp"
#include "config_store/processed_registry.hpp"
#include "core/stray_exception.hpp"
#include "text/utf8.hpp"
#include "tts/cache_key.hpp"

namespace zn::pipeline {

namespace fs = std::filesystem;

namespace {

struct KeptPiece {
    fs::path clip;
    // Replacing dur with the clip's real length lets the output timings follow what was actually
    // welded.
    PlanSegment entry;  // dur: the clip's length
    std::optional<fs::path> speech;
};

// One progress line per clip, in the order they become ready.
class PieceReporter {
public:
    // Holds references, so the sink and the plan must outlive the reporter.
    PieceReporter(const ProgressSink& sink, const std::vector<PlanSegment>& plan) : sink_(sink), plan_(plan) {}

    void ready(std::size_t i, const SegmentClip& clip) {
        const PlanSegment& e = plan_[i];
        // cache_hit and tts_reused are flags, each adding 0 or 1.
        cache_hits_ += clip.cache_hit;
        speech_reused_ += clip.tts_reused;
        ++done_;
        const bool has_text = e.text && !text::trim_unicode_ws(*e.text).empty();
        // The tail is the first 16 characters of the sentence or, for a gap, its span, such as
        // "3.5s".
        std::string tail = has_text ? text::utf8_prefix(*e.text, 16) : fmt::format("{:.1f}s", e.end - e.start);
        emit_progress(sink_, "speed",
                      fmt::format("{} {}/{} [{}]{}{}", e.is_gap ? "间隙" : "字幕", done_, plan_.size(),
                                  format_hms(e.start), clip.cache_hit ? "（命中缓存）" : "（合成+焊接）", tail),
                      static_cast<float>(5.0 + 90.0 * static_cast<double>(done_) / static_cast<double>(plan_.size())));
    }

    std::size_t cache_hits() const { return cache_hits_; }
    std::size_t speech_reused() const { return speech_reused_; }

private:
    const ProgressSink& sink_;
    const std::vector<PlanSegment>& plan_;
    std::size_t done_ = 0;
    std::size_t cache_hits_ = 0;
    std::size_t speech_reused_ = 0;
};

// How long the clips still to weld and the output will be, and the speech still to synthesize.
RenderSize planned_size(const RenderContext& ctx, const std::vector<PlanSegment>& plan) {
    RenderSize size;
    double new_speech = 0.0;
    double speech = 0.0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const AiPiece p = plan_ai_piece(ctx, plan[i], i);
        // A piece counts as its span or its silence, whichever is longer. Only pieces whose weld
        // file is absent count as new work.
        const double seconds = std::max(p.span, p.silence);
        std::error_code ec;
        size.output_seconds += seconds;
        if (!fs::exists(ctx.pieces_dir / p.weld_name, ec)) size.new_piece_seconds += seconds;
        // Only spoken pieces add speech bytes; the others add nothing further.
        if (!p.spoken) continue;
        speech += seconds;
        if (!fs::exists(speech_file(ctx, p), ec)) new_speech += seconds;
    }
    // The speech as spoken and denoised; the spoken sentences again beside the output.
    size.other_work_bytes = static_cast<std::uint64_t>(2 * new_speech * kSpeechBytesPerSecond);
    // With 100 s spoken of which 60 s is new, the work folder needs 120 s of speech bytes and the
    // output side 100 s.
    size.other_output_bytes = static_cast<std::uint64_t>(speech * kSpeechBytesPerSecond);
    return size;
}

// The first failure in plan order, or the pieces that gave a clip.
Result<std::vector<KeptPiece>> kept_pieces(const std::vector<PlanSegment>& plan, const std::vector<SegmentResult>& results) {
    std::vector<KeptPiece> kept;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        // Returns the first error in plan order, even when later pieces succeeded. A success
        // without a clip is skipped.
        if (!results[i]) return fail(results[i].error());
        if (!*results[i]) continue;
        const SegmentClip& clip = **results[i];
        PlanSegment entry = plan[i];
        entry.dur = clip.dur;
        // Whitespace-only text is dropped, so the piece shows no subtitle.
        if (entry.text && text::trim_unicode_ws(*entry.text).empty()) entry.text.reset();
        kept.push_back({clip.path, std::move(entry), clip.audio});
    }
    // A plan whose every piece gave no clip fails here.
    if (kept.empty()) return fail(AppError::Invalid("没有有效片段"));
    return kept;
}

// The speech of the kept pieces, in order.
std::vector<fs::path> spoken_sentences(const std::vector<KeptPiece>& kept) {
    std::vector<fs::path> speech;
    for (const auto& k : kept)
        if (k.speech) speech.push_back(*k.speech);
    return speech;
}

}  // namespace

Result<fs::path> run_phase2_clone(const ProgressSink& sink, const fs::path& video, const std::vector<TimelineItem>& rows,
                                  const std::vector<SubLine>& lines, VoiceSource voice_source,
                                  const std::string& voice_id, const AppConfig& config, bool burn_subs,
                                  bool denoise_output) {
    // Checked before any folder is made beside it.
    auto info = ZN_TRY(ffmpeg::source_video_facts(video));
    const CutBudget budget = ZN_TRY(render_cut_budget(info.width, info.height));
    const fs::path parent = video_parent_dir(video);
    const fs::path work = work_dir_for(video);
    const RunTempDir run_dir = ZN_TRY(RunTempDir::claim(work, TEMP_SEGMENTS));
    const fs::path& temp = run_dir.path();
    emit_progress(sink, "tts",
                  fmt::format("使用声音 voice_id={} ({})", voice_id, tts::voice_source_name(voice_source)), 5.0f);

    // The line width comes from the picture width and font size and is never below 8.
    const auto max_chars = subtitle_max_chars(info.width, config.subtitle.font_size);
    const RenderContext ctx = make_render_context(info, video, voice_id, temp, config, config.subtitle, voice_source,
                                                  burn_subs, denoise_output);
    const auto plan = build_segment_plan(video, rows, lines, max_chars, ctx.video_md5);
    // Rows that leave nothing to render fail before the space check.
    if (plan.empty()) return fail(AppError::Invalid("没有可合成的音频片段"));
    emit_progress(sink, "tts", fmt::format("流水线处理 {} 段（合成 ∥ 变速焊接，并行）...", plan.size()), 5.0f);

    // Space is checked before any piece is built, with only missing welds and speech counted as
    // new.
    ZN_CHECK(check_render_space(video, info.duration, work, parent, planned_size(ctx, plan)));

    PieceReporter reporter(sink, plan);
    // render_concurrency() pieces run at a time. The callback fires for each clip as it becomes
    // ready, not in plan order.
    auto results = build_ai_segments(ctx, plan, render_concurrency(), budget,
                                     [&](std::size_t i, const SegmentClip& clip) { reporter.ready(i, clip); });
    auto kept = ZN_TRY(kept_pieces(plan, results));
    emit_progress(sink, "speed",
                  fmt::format("✅ 片段处理完成：共 {} 段，{} 段命中焊接缓存(跳过合成+焊接)、{} 句命中配音缓存", kept.size(),
                              reporter.cache_hits(), reporter.speech_reused()),
                  95.0f);

    const std::string stem = file_stem_or_output(video);
    // Made while the clips are joined; joined before the temporary folder goes.
    std::jthread spoken([&] {
        (void)catch_stray(
            [&] { write_spoken_track(spoken_sentences(kept), temp, parent / fmt::format("{}.mp3", stem), work); });
    });
    // The spoken thread reads `kept` by reference. `kept` is not changed below, and an early
    // return still joins the thread before run_dir goes.
    std::vector<KeptSpan> spans;
    std::vector<PlanSegment> entries;
    std::vector<ffmpeg::JoinPiece> joins;
    double planned = 0.0;
    for (const auto& k : kept) {
        // The sum of the clip lengths is the output's planned duration and is handed to
        // deliver_render.
        planned += k.entry.dur;
        spans.push_back({k.entry.start, k.entry.end, k.entry.dur});
        entries.push_back(k.entry);
        joins.push_back({k.clip, k.entry.dur});
    }
    // Records each kept piece's source span and output length under the "clone" mode.
    write_new_times(video, "clone", spans);

    emit_progress(sink, "concat", "拼接片段...", 96.0f);
    const fs::path output = parent / fmt::format("{}_AI声.mp4", stem);
    emit_progress(sink, "mux", "封装最终视频（画面+音频）...", 98.0f);
    // Joined inside the temporary folder. deliver_render then brings it beside the source as
    // `output`.
    const fs::path joined = temp / output.filename();
    // The layout comes from the context or is read now. A failure here comes after every clip is
    // already built.
    const auto layout = ZN_TRY(source_layout(ctx));
    ZN_CHECK(ffmpeg::join_rendered_pieces(joins, ffmpeg::piece_frame_rate(layout), joined));
    ZN_CHECK(deliver_render(joined, output, output_subtitle_lines(entries), planned));

    // The output digest is empty when the output cannot be hashed.
    record_processed(video, output, ctx.video_md5, file_md5(output).value_or(""));
    report_render_done(sink, output);
    return output;
}

}  // namespace zn::pipeline
