/*
 * Locates and makes the speech of a spoken piece in the context's speech folder. prepare_speech
 * holds a per-key lock while it synthesizes the plain file, only when that file is missing. It
 * then derives the denoised file when that is missing. The piece's sound is the denoised file when
 * it exists, else the plain one.
 */
#include "pipeline/pieces/ai_speech.hpp"

#include "ffmpeg/operations.hpp"
#include "logging/log.hpp"
#include "pipeline/work/work_folder.hpp"
#include "tts/audio_file.hpp"
#include "tts/synthesize.hpp"

namespace zn::pipeline {

namespace {

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// The denoised variant, written beside it and renamed when whole.
Status derive_denoised(const fs::path& plain, const fs::path& denoised) {
    const fs::path partial = tts::partial_sibling(denoised);
    Status made = ffmpeg::denoise_to_mp3(plain, partial);
    std::error_code ec;
    // The final name appears only once the file is whole, so present() never takes a half-written
    // file as done.
    if (made) fs::rename(partial, denoised, ec);
    if (ec) made = fail(AppError::Io(ec));
    // On any failure the partial file is removed; an error from that removal is not reported.
    if (!made) fs::remove(partial, ec);
    return made;
}

}  // namespace

fs::path speech_file(const RenderContext& ctx, const AiPiece& piece) {
    return ctx.speech_dir / tts_cache_name(piece.speech_key);
}

fs::path denoised_speech_file(const RenderContext& ctx, const AiPiece& piece) {
    return ctx.speech_dir / tts_denoised_cache_name(piece.speech_key);
}

fs::path speech_candidate(const RenderContext& ctx, const AiPiece& piece) {
    fs::path denoised = denoised_speech_file(ctx, piece);
    return present(denoised) ? denoised : speech_file(ctx, piece);
}

Result<PieceSpeech> prepare_speech(const RenderContext& ctx, const AiPiece& piece) {
    const fs::path plain = speech_file(ctx, piece);
    const fs::path denoised = denoised_speech_file(ctx, piece);
    std::error_code ec;
    fs::create_directories(ctx.speech_dir, ec);  // some providers write only into an existing folder

    // The lock is held until return, so a second piece with the same key waits, then finds the
    // plain file and reports reused.
    auto held = ctx.speech_locks->lock(piece.speech_key);
    PieceSpeech speech;
    speech.reused = present(plain);
    if (!speech.reused)
        ZN_CHECK(tts::synthesize_with_retry(ctx.voice_source, ctx.voice_id, piece.text, plain, ctx.config));
    // Synthesized speech is always denoised, whatever the render's own denoise setting.
    if (!present(denoised)) {
        if (auto made = derive_denoised(plain, denoised); !made)
            logging::warn("zentrik_lib::pipeline", "AI 配音降噪派生失败，本句使用原始音",
                          {{"error", app_error_text(made.error())}});
    }
    // Checked again after derivation, because a failed derivation leaves only the plain file.
    speech.sound = present(denoised) ? denoised : plain;
    return speech;
}

}  // namespace zn::pipeline
