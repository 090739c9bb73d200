/*
 * Builds the ordered piece plan of a render from timeline rows and subtitle lines, and the render
 * context every piece reads. build_segment_plan turns enabled rows into PlanSegment entries. Only
 * when some sentence is too wide does it look up cached recognition words and hand the plan to
 * split_wide_lines. prepare_render_context reads the remembered source facts and passes them to
 * make_render_context, which creates the speech and pieces folders, hashes the video and attaches
 * a layout and cutting source when the facts read. source_layout and cutting_path fall back to the
 * raw video when the context lacks those.
 */
#include "pipeline/plan/render_plan.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "asr/word_cache.hpp"
#include "ffmpeg/video_facts.hpp"
#include "logging/log.hpp"
#include "pipeline/phase1/line_split.hpp"
#include "pipeline/phase1/md5_memo.hpp"
#include "pipeline/phase1/work_folder.hpp"
#include "text/utf8.hpp"

namespace zn::pipeline {

namespace {

constexpr std::string_view LOG_TARGET = "zentrik_lib::pipeline";


// The first recognition cache of this video that reads, from any engine.
std::vector<SubWord> find_cached_words(const std::filesystem::path& video, const std::string& md5) {
    // Caches sit in the work folder's SUBS_DIR as asr_{md5}_*.json, one per engine. Directory
    // order is not specified, so with several readable caches, which one is used depends on the
    // file system.
    auto dir = work_dir_for(video) / SUBS_DIR;
    std::string prefix = fmt::format("asr_{}_", md5);
    std::error_code ec;
    // A missing or unreadable folder gives no words, and the caller splits with an empty word
    // list.
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return {};
    // increment(ec) reports errors instead of throwing, so an error partway through ends the scan
    // with no words.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = text::path_to_text(it->path().filename());
        if (!name.starts_with(prefix) || !name.ends_with(".json")) continue;
        // A cache file that fails to load is skipped, and the scan moves on to the next name.
        if (auto words = asr::load_word_cache(it->path())) return std::move(*words);
    }
    return {};
}

}  // namespace

std::vector<PlanSegment> build_segment_plan(const std::filesystem::path& video, const std::vector<TimelineItem>& rows,
                                            const std::vector<SubLine>& lines, std::uint32_t max_chars,
                                            const std::string& video_md5) {
    std::vector<PlanSegment> plan;
    // Walks `lines` in order. Only enabled sentence rows take a line, so disabled rows and gaps
    // never shift the pairing. Once `lines` runs out, the row's own text (or an empty one) is
    // used.
    std::size_t cursor = 0;
    for (const auto& row : rows) {
        if (!row.enabled) continue;
        if (row.kind == TimelineKind::Gap) {
            // A gap's output length is its source span over the clamped speed. For example, 10..14
            // s at speed 2 gives dur 2.0. A speed of 0 or NaN becomes 1.0 and gives 4.0.
            double speed = clamp_gap_speed(row.speed);
            plan.push_back({std::nullopt, row.start, row.end, (row.end - row.start) / speed, true, row.muted,
                            row.ai_muted, row.sub_hidden});
            continue;
        }
        std::string text = cursor < lines.size() ? lines[cursor++].text : row.text.value_or("");
        // A blank sentence is dropped entirely, yet it has already used up its line from `lines`.
        if (text::trim_unicode_ws(text).empty()) continue;
        // dur stays 0 until the piece is rendered. The text is passed through ensure_sentence_end
        // first.
        plan.push_back({ensure_sentence_end(text), row.start, row.end, 0.0, false, row.muted, row.ai_muted,
                        row.sub_hidden});
    }

    // Width is counted in UTF-8 scalars, so each CJK character counts as one. With max_chars 20, a
    // 25-character sentence triggers splitting.
    bool too_long = std::any_of(plan.begin(), plan.end(), [&](const PlanSegment& e) {
        return !e.is_gap && e.text && text::utf8_scalar_count(*e.text) > max_chars;
    });
    // The common case returns here without reading the disk.
    if (!too_long) return plan;

    std::vector<SubWord> words;
    // Cache names contain the digest, so an unhashed video skips the lookup and splits without
    // word times.
    if (!video_md5.empty()) words = find_cached_words(video, video_md5);
    std::size_t before = plan.size();
    plan = split_wide_lines(plan, max_chars, words);
    if (plan.size() != before)
        logging::info(LOG_TARGET, "行宽兜底：超宽字幕行已在标点处拆分",
                      {{"max_chars", std::to_string(max_chars)}, {"split_added", std::to_string(plan.size() - before)}});
    return plan;
}

std::vector<PlanSegment> split_wide_lines(const std::vector<PlanSegment>& entries, std::uint32_t max_chars,
                                          const std::vector<SubWord>& words) {
    std::vector<PlanSegment> out;
    out.reserve(entries.size());
    for (const auto& e : entries) {
        // Gaps, textless entries and sentences that fit are copied unchanged, which keeps the plan
        // order.
        if (e.is_gap || !e.text || text::utf8_scalar_count(*e.text) <= max_chars) {
            out.push_back(e);
            continue;
        }
        std::vector<SubLine> pieces;
        split_at_punct(SubLine{*e.text, e.start, e.end}, max_chars, words, pieces);
        // Each piece keeps the parent's mute and hide flags, takes its span from split_at_punct,
        // and restarts with dur 0.
        for (auto& p : pieces)
            out.push_back({ensure_sentence_end(p.text), p.start, p.end, 0.0, false, e.muted, e.ai_muted, e.sub_hidden});
    }
    return out;
}

Result<RenderContext> prepare_render_context(const std::filesystem::path& video, const std::string& voice_id,
                                             const std::filesystem::path& temp_dir, const AppConfig& config,
                                             const SubStyle& style, VoiceSource voice_source, bool burn_subs,
                                             bool denoise_output) {
    // Read in-process: a child ffprobe costs seconds on a busy machine, and the
    // preview's first segment waits for it.
    auto facts = ZN_TRY(ffmpeg::remembered_source_facts(video));
    return make_render_context(facts.info, video, voice_id, temp_dir, config, style, voice_source, burn_subs,
                               denoise_output);
}

RenderContext make_render_context(const ffmpeg::VideoInfo& info, const std::filesystem::path& video,
                                  const std::string& voice_id, const std::filesystem::path& temp_dir,
                                  const AppConfig& config, const SubStyle& style, VoiceSource voice_source,
                                  bool burn_subs, bool denoise_output) {
    auto work = work_dir_for(video);
    std::error_code ec;
    // Errors are ignored here, so a folder that cannot be made does not stop the context from
    // being built.
    std::filesystem::create_directories(work / TTS_DIR, ec);
    std::filesystem::create_directories(work / PIECES_DIR, ec);
    RenderContext ctx;
    ctx.video_path = video;
    // An empty digest when hashing fails. build_segment_plan then skips the recognition cache.
    ctx.video_md5 = remembered_file_md5(video).value_or("");
    ctx.pieces_dir = work / PIECES_DIR;
    ctx.speech_dir = work / TTS_DIR;
    ctx.temp_dir = temp_dir;
    ctx.config = config;
    ctx.voice_id = voice_id;
    ctx.style = style;
    ctx.style_fp = style_fingerprint(style);
    ctx.width = info.width;
    ctx.height = info.height;
    ctx.burn_subs = burn_subs;
    ctx.denoise_output = denoise_output;
    ctx.voice_source = voice_source;
    // When the facts do not read, layout and cutting stay empty. source_layout then reads the
    // video directly, and cutting_path answers the video itself.
    if (auto facts = ffmpeg::remembered_source_facts(video)) {
        ctx.layout = facts->layout;
        ctx.cutting = std::make_shared<const CuttingSource>(video, facts->layout, temp_dir);
    }
    return ctx;
}

Result<ffmpeg::SourceLayout> source_layout(const RenderContext& ctx) {
    if (ctx.layout) return *ctx.layout;
    return ffmpeg::read_source_layout(ctx.video_path);
}

std::filesystem::path cutting_path(const RenderContext& ctx) {
    return ctx.cutting ? ctx.cutting->path() : ctx.video_path;
}

}  // namespace zn::pipeline
