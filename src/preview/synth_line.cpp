/*
 * Re-speaks one subtitle row: the current edit's render plan is built, the entry starting within
 * 0.06 s of the row is taken, its text is swapped for the row's current text, and that entry's
 * speech is prepared in the shared cache. An entry that is not AI-voiced is refused.
 */
#include "preview/synth_line.hpp"

#include <cmath>

#include "pipeline/pieces/ai_pieces.hpp"
#include "pipeline/pieces/ai_speech.hpp"
#include "pipeline/phase1/line_split.hpp"

namespace zn::preview {

namespace fs = std::filesystem;

std::optional<std::size_t> entry_near(const std::vector<pipeline::PlanSegment>& plan, double start) {
    std::optional<std::size_t> chosen;
    // The limit is strict. With entries at 5.00 and 5.05, a start of 5.03 picks index 1.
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

Result<fs::path> synth_line_audio(const SynthLineArgs& args) {
    // An audition writes only into the speech cache: it needs no temporary folder.
    auto ctx = ZN_TRY(edit_render_context(args, args.voice_id, fs::path(), false, args.denoise_output));
    const auto plan = edit_plan(args, ctx);
    auto chosen = entry_near(plan, args.start);
    if (!chosen) return fail(AppError::Invalid("找不到对应字幕段"));
    pipeline::PlanSegment entry = plan[*chosen];
    entry.text = pipeline::ensure_sentence_end(args.text);
    const pipeline::AiPiece piece = pipeline::plan_ai_piece(ctx, entry, *chosen);
    if (!piece.spoken) return fail(AppError::Invalid("该行不是 AI 配音段，无需合成"));
    return ZN_TRY(pipeline::prepare_speech(ctx, piece)).sound;
}

}  // namespace zn::preview
