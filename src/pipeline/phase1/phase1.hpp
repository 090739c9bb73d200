#pragma once
// Phase 1: a video becomes subtitle lines ready for editing, with the chat
// model's proof-reading findings.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config_store/app_config.hpp"
#include "deepseek/grouping.hpp"
#include "deepseek/provider.hpp"
#include "core/error.hpp"
#include "progress/progress.hpp"
#include "core/records.hpp"

namespace zn::pipeline {

struct Phase1Input {
    std::filesystem::path video;
    std::string voice_id;                // may be empty
    deepseek::LlmProvider provider;
    std::uint32_t font_size = 48;        // subtitle.font_size
    ModelSize model_size = ModelSize::LargeV3;
    bool asr_denoise = true;             // denoise.asr_enabled
    deepseek::GroupOptions group;        // waits between sentence-building retries
};

// Phase 1 of `video` under the configuration (its subtitle font size,
// recognition model and recognition denoise), with the chat model already chosen.
Phase1Input phase1_input(const AppConfig& config, const std::filesystem::path& video, const std::string& voice_id,
                         deepseek::LlmProvider provider);

struct Phase1Result {
    std::vector<SubLine> lines;
    std::vector<QcIssue> issues;
};

// More words than this are grouped in batches, at most this many pending.
inline constexpr std::size_t SINGLE_REQUEST_WORDS = 1500;
inline constexpr std::size_t MAX_PENDING_BATCHES = 4;

// Recognises (or reuses the recognition cache), builds sentences, splits,
// translates when the voice is English, closes gaps, extends the tail and
// proof-reads. Checkpoints after extraction and after recognition only.
Result<Phase1Result> run_phase1(const ProgressSink& sink, const Phase1Input& in);

// Sentence building over all words: one request up to SINGLE_REQUEST_WORDS,
// else overlapping batches with at most MAX_PENDING_BATCHES pending, merged
// in batch order. Reports each finished batch.
std::vector<SubLine> build_sentences(const ProgressSink& sink, const Phase1Input& in,
                                     const std::vector<SubWord>& words, std::size_t max_chars);

}  // namespace zn::pipeline
