/*
 * Builds the read-only context a render shares with its pieces: work folder paths, settings, the
 * source's size, MD5 and layout, and the shared cutting source. prepare_render_context probes
 * first and can fail only there. make_render_context takes the facts as given and never fails; it
 * leaves the layout and cutting source empty when the facts cannot be read.
 */
#include "pipeline/context/render_context.hpp"

#include <system_error>

#include "ffmpeg/video_facts.hpp"
#include "pipeline/plan/render_plan.hpp"
#include "pipeline/work/md5_memo.hpp"
#include "pipeline/work/work_folder.hpp"

namespace zn::pipeline {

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
    // Errors creating the folders are dropped, which keeps this function from failing.
    std::filesystem::create_directories(work / TTS_DIR, ec);
    std::filesystem::create_directories(work / PIECES_DIR, ec);
    RenderContext ctx;
    ctx.video_path = video;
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
    // The layout comes from the source facts, not from `info`. When they cannot be read, `layout`
    // and `cutting` stay empty and cutting_path falls back to the video itself.
    if (auto facts = ffmpeg::remembered_source_facts(video)) {
        ctx.layout = facts->layout;
        ctx.cutting = std::make_shared<const CuttingSource>(video, facts->layout, temp_dir);
    }
    return ctx;
}

Result<ffmpeg::SourceLayout> source_layout(const RenderContext& ctx) {
    // Without a stored layout, it is read from the file on each call, and that read can fail.
    if (ctx.layout) return *ctx.layout;
    return ffmpeg::read_source_layout(ctx.video_path);
}

std::filesystem::path cutting_path(const RenderContext& ctx) {
    // With no cutting source, pieces are cut from the video directly.
    return ctx.cutting ? ctx.cutting->path() : ctx.video_path;
}

}  // namespace zn::pipeline
