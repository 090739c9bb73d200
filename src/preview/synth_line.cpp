#include "preview/synth_line.hpp"

#include <cmath>

#include "config_store/store.hpp"
#include "ffmpeg/operations.hpp"
#include "logging.hpp"
#include "pipeline/line_split.hpp"
#include "pipeline/work_folder.hpp"
#include "text/utf8.hpp"
#include "tts/cache_key.hpp"

namespace zn::preview {

namespace fs = std::filesystem;

namespace {

bool entry_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The denoised copy, written beside it under a temporary name and renamed, so a
// cut-short run never leaves a file that later counts as cached.
void derive_denoised(const fs::path& raw, const fs::path& denoised, const fs::path& temp_dir) {
    const fs::path part = temp_dir / denoised.filename();
    Status made = ffmpeg::denoise_to_mp3(raw, part);
    std::error_code ec;
    if (made) {
        fs::rename(part, denoised, ec);
        if (ec) made = fail(AppError::Io(ec));
    }
    if (made) return;
    fs::remove(part, ec);
    fs::remove(denoised, ec);
    logging::warn("zentrik_lib::pipeline", "AI 配音降噪派生失败，试听用原始音", {{"error", app_error_text(made.error())}});
}

}  // namespace

std::optional<std::size_t> entry_near(const std::vector<pipeline::PlanSegment>& plan, double start) {
    std::optional<std::size_t> chosen;
    double best = 0.06;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        double d = std::fabs(plan[i].start - start);
        if (d < best) {
            best = d;
            chosen = i;
        }
    }
    return chosen;
}

Result<fs::path> synth_line_audio(const SynthLineArgs& args, const tts::Sleeper& sleep) {
    AppConfig cfg = ZN_TRY(load_app_config());
    const fs::path work = pipeline::work_dir_for(args.video_path);
    const fs::path temp = ZN_TRY(pipeline::fresh_temp_dir(work, pipeline::TEMP_SYNTHLINE));
    pipeline::TempDirGuard guard(temp);
    auto ctx = ZN_TRY(pipeline::prepare_render_context(args.video_path, args.voice_id, temp, cfg, cfg.subtitle,
                                                       args.voice_source, false, args.denoise_output));
    auto max_chars = pipeline::subtitle_max_chars(ctx.width, cfg.subtitle.font_size);
    auto plan = pipeline::build_segment_plan(args.video_path, args.timeline, args.subs, max_chars, ctx.video_md5);
    auto chosen = entry_near(plan, args.start);
    if (!chosen) return fail(AppError::Invalid("找不到对应字幕段"));
    pipeline::PlanSegment entry = plan[*chosen];
    entry.text = pipeline::ensure_sentence_end(args.text);
    if (entry.is_gap || entry.ai_muted || text::trim_unicode_ws(*entry.text).empty())
        return fail(AppError::Invalid("该行不是 AI 配音段，无需合成"));

    const std::string key = tts::voice_cache_key(ctx.voice_source, ctx.voice_id, ctx.config, *entry.text);
    const fs::path raw = ctx.speech_dir / pipeline::tts_cache_name(key);
    if (!entry_exists(raw)) {
        Status made = tts::synthesize_with_retry(ctx.voice_source, ctx.voice_id, *entry.text, raw, ctx.config, sleep);
        if (!made) {
            std::error_code ec;
            fs::remove(raw, ec);
            return fail(made.error());
        }
    }
    const fs::path denoised = ctx.speech_dir / pipeline::tts_denoised_cache_name(key);
    if (!entry_exists(denoised)) derive_denoised(raw, denoised, temp);
    return entry_exists(denoised) ? denoised : raw;
}

}  // namespace zn::preview
