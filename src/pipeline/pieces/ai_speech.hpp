#pragma once
// The synthesized speech of a spoken piece, cached in the work folder's 配音:
// "tts_{key}.mp3" as the provider spoke it and "tts_{key}_dn.mp3" denoised.
// Both are written under a temporary name and renamed when whole, and pieces
// of one render that speak the same sentence make them one at a time (the
// later ones find the files made).
#include <filesystem>

#include "core/error.hpp"
#include "pipeline/pieces/ai_pieces.hpp"

namespace zn::pipeline {

std::filesystem::path speech_file(const RenderContext& ctx, const AiPiece& piece);           // tts_{key}.mp3
std::filesystem::path denoised_speech_file(const RenderContext& ctx, const AiPiece& piece);  // tts_{key}_dn.mp3

// The speech file a piece reports: the denoised one when it exists now, else the plain one.
std::filesystem::path speech_candidate(const RenderContext& ctx, const AiPiece& piece);

struct PieceSpeech {
    std::filesystem::path sound;  // the denoised speech, or the plain one when denoising failed
    bool reused = false;          // the speech was there already: nothing was synthesized
};

// Synthesizes the speech when it is missing (a failure answers the synthesis
// error) and derives the denoised variant when that is missing (a failure is
// only a warning: the plain speech serves).
Result<PieceSpeech> prepare_speech(const RenderContext& ctx, const AiPiece& piece);

}  // namespace zn::pipeline
