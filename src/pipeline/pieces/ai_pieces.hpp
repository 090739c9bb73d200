#pragma once
// The pieces of the synthesized-voice render, planned without touching a
// file: what each piece sounds like, its speech key, its clip key and the
// name of its welded clip. The final render, the preview and the refresh of
// the output timing build the same clips under the same names.
#include <cstddef>
#include <string>

#include "pipeline/plan/render_plan.hpp"
#include "pipeline/context/render_context.hpp"

namespace zn::pipeline {

struct AiPiece {
    std::size_t index = 0;  // position in the plan
    double start = 0.0;     // the span in the source
    double end = 0.0;
    double span = 0.0;      // end - start
    bool is_gap = false;
    bool has_text = false;  // a sentence whose text is not blank
    bool spoken = false;    // its sound is synthesized speech
    bool mix = false;       // the source's own sound is mixed under it (the row is not muted)
    bool burn = false;      // its subtitle is burnt into the picture
    double silence = 0.0;   // a silent piece's sound: the gap's output length, else at least 0.04 s
    std::string text;       // the sentence (empty for a gap)
    std::string speech_key; // names the speech files "tts_{key}.mp3" / "tts_{key}_dn.mp3"
    std::string clip_key;   // the clip key text
    std::string weld_name;  // "weld_{md5(clip key)}.mov"
    bool operator==(const AiPiece&) const = default;
};

// "gap_{dur:.3}", "noai_{max(span, 0.04):.3}" or the synthesis cache key of the text.
std::string ai_speech_key(const RenderContext& ctx, const PlanSegment& entry);

AiPiece plan_ai_piece(const RenderContext& ctx, const PlanSegment& entry, std::size_t index);

}  // namespace zn::pipeline
