/*
 * Gathers the stored configuration and the video's remembered facts, combines them with a call's
 * own settings into a render context, and derives the synthesized voice's segment plan from that
 * context. read_edit_source and edit_context are kept separate so that one EditSource can feed
 * several edit_context calls; edit_render_context runs both in order.
 */
#include "preview/edit_args.hpp"

#include "config_store/store.hpp"
#include "pipeline/context/segment_plan.hpp"

namespace zn::preview {

Result<EditSource> read_edit_source(const EditArgs& edit) {
    // The configuration is read before the video's facts, so a configuration failure is returned
    // before the video is touched.
    AppConfig config = ZN_TRY(load_app_config());
    ffmpeg::SourceFacts facts = ZN_TRY(ffmpeg::remembered_source_facts(edit.video_path));
    return EditSource{std::move(config), std::move(facts)};
}

pipeline::RenderContext edit_context(const EditArgs& edit, const EditSource& source, const std::string& voice_id,
                                     const std::filesystem::path& temp, bool burn_subs, bool denoise_output) {
    // Only the video path and voice source come from the edit. The subtitle style is always the
    // configuration's stored one.
    return pipeline::make_render_context(source.facts.info, edit.video_path, voice_id, temp, source.config,
                                         source.config.subtitle, edit.voice_source, burn_subs, denoise_output);
}

Result<pipeline::RenderContext> edit_render_context(const EditArgs& edit, const std::string& voice_id,
                                                    const std::filesystem::path& temp, bool burn_subs,
                                                    bool denoise_output) {
    const EditSource source = ZN_TRY(read_edit_source(edit));
    return edit_context(edit, source, voice_id, temp, burn_subs, denoise_output);
}

std::vector<pipeline::PlanSegment> edit_plan(const EditArgs& edit, const pipeline::RenderContext& ctx) {
    // The line-length limit comes from the picture width and font size, and the video's digest
    // from the context goes into the plan.
    const auto max_chars = pipeline::subtitle_max_chars(ctx.width, ctx.style.font_size);
    return pipeline::build_segment_plan(edit.video_path, edit.timeline, edit.subs, max_chars, ctx.video_md5);
}

}  // namespace zn::preview
