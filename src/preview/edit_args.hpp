#pragma once
// What every preview-side command starts with (and a render command in part):
// the video and the edit as the window holds it (rows, subtitle lines, voice
// source), and the render context and synthesized-voice plan it gives, as the
// renders make them.
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "pipeline/plan/render_plan.hpp"
#include "pipeline/context/render_context.hpp"
#include "core/records.hpp"

namespace zn::preview {

struct EditArgs {
    std::string video_path;
    std::vector<TimelineItem> timeline;
    std::vector<SubLine> subs;
    VoiceSource voice_source = VoiceSource::EdgeTts;
};

// The render context of the edit's video, with the configuration as stored and
// its subtitle style; `temp` is the call's temporary folder.
Result<pipeline::RenderContext> edit_render_context(const EditArgs& edit, const std::string& voice_id,
                                                    const std::filesystem::path& temp, bool burn_subs,
                                                    bool denoise_output);

// The synthesized voice's plan of the edit, its lines as long as the
// context's picture width and subtitle style allow.
std::vector<pipeline::PlanSegment> edit_plan(const EditArgs& edit, const pipeline::RenderContext& ctx);

}  // namespace zn::preview
