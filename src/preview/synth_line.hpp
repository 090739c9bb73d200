#pragma once
// Re-synthesis of one subtitle row for an audition: the row's sentence in the
// render plan of the current edit is spoken by the chosen voice into the same
// speech cache (same key) that the synthesized-voice render and the preview
// use, with its denoised variant, and the file to play is answered.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "pipeline/plan/render_plan.hpp"
#include "preview/edit_args.hpp"
#include "core/records.hpp"

namespace zn::preview {

struct SynthLineArgs : EditArgs {
    std::string voice_id;
    bool denoise_output = false;
    double start = 0.0;  // the row's start in the source
    std::string text;    // the row's current text
};

// The plan entry whose start is nearest to `start`, counting only distances
// below 0.06 s; the earliest of equal distances. None when no entry is that near.
std::optional<std::size_t> entry_near(const std::vector<pipeline::PlanSegment>& plan, double start);

// The path of the MP3 to play: the denoised variant, or the raw synthesis when
// the denoised one cannot be made.
Result<std::filesystem::path> synth_line_audio(const SynthLineArgs& args);

}  // namespace zn::preview
