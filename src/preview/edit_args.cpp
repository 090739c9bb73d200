#include "preview/edit_args.hpp"

#include "config_store/store.hpp"
#include "pipeline/context/segment_plan.hpp"

namespace zn::preview {

Result<pipeline::RenderContext> edit_render_context(const EditArgs& edit, const std::string& voice_id,
                                                    const std::filesystem::path& temp, bool burn_subs,
                                                    bool denoise_output) {
    AppConfig cfg = ZN_TRY(load_app_config());
    return pipeline::prepare_render_context(edit.video_path, voice_id, temp, cfg, cfg.subtitle, edit.voice_source,
                                            burn_subs, denoise_output);
}

std::vector<pipeline::PlanSegment> edit_plan(const EditArgs& edit, const pipeline::RenderContext& ctx) {
    const auto max_chars = pipeline::subtitle_max_chars(ctx.width, ctx.style.font_size);
    return pipeline::build_segment_plan(edit.video_path, edit.timeline, edit.subs, max_chars, ctx.video_md5);
}

}  // namespace zn::preview
