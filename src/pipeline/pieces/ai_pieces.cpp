/*
 * Plans one piece per plan segment of the AI-voiced track: whether it is spoken, mixed or burned,
 * its silence length, and two keys. The speech key names the audio. The clip key joins the video
 * MD5, the times, the speech key and the flags, and its MD5 names the welded file, so a change in
 * any of these gives a new name.
 */
#include "pipeline/pieces/ai_pieces.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ffmpeg/number_text.hpp"
#include "pipeline/work/work_folder.hpp"
#include "text/utf8.hpp"
#include "tts/cache_key.hpp"

namespace zn::pipeline {

namespace {

constexpr double kMinSilence = 0.04;

bool blank(const std::optional<std::string>& text) { return !text || text::trim_unicode_ws(*text).empty(); }

}  // namespace

std::string ai_speech_key(const RenderContext& ctx, const PlanSegment& entry) {
    if (entry.is_gap) return fmt::format("gap_{:.3f}", entry.dur);
    // Muted or blank text gives silence keyed by its length, at least 0.04 s: a 0.01 s span gives
    // `noai_0.040`.
    if (entry.ai_muted || blank(entry.text))
        return fmt::format("noai_{:.3f}", std::max(entry.end - entry.start, kMinSilence));
    return tts::voice_cache_key(ctx.voice_source, ctx.voice_id, ctx.config, *entry.text);
}

AiPiece plan_ai_piece(const RenderContext& ctx, const PlanSegment& entry, std::size_t index) {
    AiPiece p;
    p.index = index;
    p.start = entry.start;
    p.end = entry.end;
    p.span = entry.end - entry.start;
    p.is_gap = entry.is_gap;
    p.has_text = !entry.is_gap && !blank(entry.text);
    p.spoken = p.has_text && !entry.ai_muted;
    p.mix = !entry.muted;
    const bool burn_decision = ctx.burn_subs && !entry.sub_hidden;
    p.burn = p.has_text && burn_decision;
    p.silence = entry.is_gap ? entry.dur : std::max(p.span, kMinSilence);
    if (p.has_text) p.text = *entry.text;
    p.speech_key = ai_speech_key(ctx, entry);
    const std::string picture =
        p.has_text ? fmt::format("|v2|b{}|st{}", burn_decision, ctx.style_fp) : std::string("|v2");
    p.clip_key = fmt::format("{}|{}|{}|{}|m{}a{}{}{}{}", ctx.video_md5, ffmpeg::plain_decimal(entry.start),
                             ffmpeg::plain_decimal(entry.end), p.speech_key, entry.muted, entry.ai_muted,
                             ctx.denoise_output && !entry.muted ? "|dn1" : "", p.spoken ? "|adn1" : "", picture);
    p.weld_name = weld_piece_name(md5_hex(p.clip_key));
    return p;
}

}  // namespace zn::pipeline
