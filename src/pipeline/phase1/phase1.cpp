/*
 * Turns a video into subtitle lines. It picks a recogniser from the configuration and the
 * available keys. It reuses cached word timings, keyed by the file's MD5 and the engine label, or
 * else extracts a 16 kHz mono WAV and recognises it. The chat model then groups the words into
 * sentences, in windowed batches for long inputs; over-wide lines are split, optionally
 * translated, their timings adjusted and the result proof-read. Recognition errors and checkpoint
 * stops end the run, while a failed proof-read only logs a warning.
 */
#include "pipeline/phase1/phase1.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "config_store/api_keys.hpp"
#include "asr/cloud_paraformer.hpp"
#include "asr/cloud_volcano.hpp"
#include "asr/local.hpp"
#include "asr/word_cache.hpp"
#include "deepseek/batching.hpp"
#include "deepseek/review.hpp"
#include "ffmpeg/operations.hpp"
#include "ffmpeg/video_facts.hpp"
#include "ffmpeg/runner.hpp"
#include "job_control/job_control.hpp"
#include "logging/log.hpp"
#include "pipeline/phase1/batch_window.hpp"
#include "pipeline/phase1/line_split.hpp"
#include "pipeline/work/md5_memo.hpp"
#include "pipeline/phase1/phase1_steps.hpp"
#include "pipeline/work/work_folder.hpp"
#include "text/utf8.hpp"

namespace zn::pipeline {

namespace {

// Log target of every message written here.
constexpr std::string_view LOG = "zentrik_lib::pipeline";

// `recognise` dereferences the key of the chosen engine, relying on `choose_asr_engine` picking a
// cloud engine only when that key was found.
struct EngineChoice {
    AsrEngine engine = AsrEngine::Local;
    std::optional<std::string> aliyun_key;
    std::optional<std::string> volcano_key;
};

EngineChoice choose_engine() {
    EngineChoice c;
    c.aliyun_key = lookup_api_key("aliyun");
    c.volcano_key = lookup_api_key("volcano");
    std::string provider = read_asr_provider_text();
    // The `cloud_asr` flag counts only when no provider text is configured.
    bool cloud = provider.empty() && read_cloud_asr_flag();
    c.engine = choose_asr_engine(provider, cloud, c.aliyun_key.has_value(), c.volcano_key.has_value());
    return c;
}

// Errors are ignored, since these are temporary files whose absence is harmless.
void remove_quietly(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

Result<std::vector<SubWord>> recognise(const EngineChoice& c, const std::filesystem::path& wav, ModelSize size) {
    switch (c.engine) {
        case AsrEngine::Aliyun: return asr::aliyun_paraformer_recognize(wav, *c.aliyun_key);
        case AsrEngine::Volcano: {
            auto mp3 = wav.parent_path() / std::string(ASR_MP3_FILE);
            // The lambda lets `ZN_CHECK` turn a conversion failure into the result, so the MP3
            // removal below runs on every path.
            Result<std::vector<SubWord>> words = [&]() -> Result<std::vector<SubWord>> {
                ZN_CHECK(ffmpeg::normalize_to_mp3(wav, mp3));
                return asr::volcano_flash_recognize(mp3, *c.volcano_key);
            }();
            remove_quietly(mp3);
            return words;
        }
        case AsrEngine::Local: break;
    }
    return asr::transcribe_local(wav, model_size_name(size));
}

// Steps 4 to 7: extraction, recognition, cache. The WAV lives only meanwhile.
Result<std::vector<SubWord>> extract_and_recognise(const ProgressSink& sink, const Phase1Input& in,
                                                   const EngineChoice& c) {
    emit_progress(sink, "extract", "步骤 1/4: 提取音频...", 5.0f);
    auto work = work_dir_for(in.video);
    std::error_code ec;
    std::filesystem::create_directories(work, ec);  // a failure shows up as ffmpeg's
    auto wav = work / audio_wav_name(file_stem_or_output(in.video));
    std::vector<std::string> args{"-y", "-i", in.video.string(), "-vn"};
    // When enabled, the denoise filter is inserted before the codec options.
    if (in.asr_denoise) args.insert(args.end(), {"-af", "highpass=f=70,afftdn=nr=12:nf=-28"});
    // 16-bit PCM, 16 kHz, mono.
    args.insert(args.end(), {"-acodec", "pcm_s16le", "-ar", "16000", "-ac", "1", wav.string()});
    ZN_CHECK(ffmpeg::run_ffmpeg(args));

    // A stop after extraction removes the WAV before returning, so no audio is left behind.
    if (auto go = checkpoint(); !go) {
        remove_quietly(wav);
        return fail(go.error());
    }

    emit_progress(sink, "asr", engine_progress_message(c.engine), 15.0f);
    auto words = recognise(c, wav, in.model_size);
    // The WAV is removed whether recognition succeeded or failed.
    remove_quietly(wav);
    return words;
}

}  // namespace

std::vector<SubLine> build_sentences(const ProgressSink& sink, const Phase1Input& in,
                                     const std::vector<SubWord>& words, std::size_t max_chars) {
    // For example, 1500 words go in one request, and 1501 go through batches.
    if (words.size() <= SINGLE_REQUEST_WORDS) return deepseek::group_words_llm(in.provider, words, max_chars, in.group);

    auto ranges = deepseek::batch_words(words);
    std::size_t n = ranges.size();
    // The 15 s overlap in this message is a literal here, not read from `batch_words`.
    logging::info(LOG, fmt::format("断句长视频分块：{} 词 → {} 批（每批≤{} 词，重叠 {:.0f}s，并发 {}）", words.size(), n,
                                   SINGLE_REQUEST_WORDS, 15.0, MAX_PENDING_BATCHES));
    auto per_batch = run_batch_window(
        n, MAX_PENDING_BATCHES,
        [&](std::size_t i) {
            std::vector<SubWord> batch(words.begin() + static_cast<std::ptrdiff_t>(ranges[i].first),
                                       words.begin() + static_cast<std::ptrdiff_t>(ranges[i].second));
            return deepseek::group_words_llm(in.provider, batch, max_chars, in.group);
        },
        [&](std::size_t i, std::size_t done) {
            logging::info(LOG, fmt::format("断句批次 {}/{} 完成（词 {}..{}）", done, n, ranges[i].first, ranges[i].second));
            // Progress runs from 45 to 70 as batches finish: n = 8 and done = 2 give 45 + 25 × 2 /
            // 8 = 51.25.
            float pct = 45.0f + 25.0f * static_cast<float>(done) / static_cast<float>(std::max<std::size_t>(n, 1));
            emit_progress(sink, "deepseek",
                          fmt::format("步骤 3/4: {} 自然断句（长视频 {}/{} 批完成）...", in.provider.name, done, n), pct);
        });
    return deepseek::merge_batch_lines(per_batch, words, ranges);
}

// The `group` options stay at their defaults.
Phase1Input phase1_input(const AppConfig& config, const std::filesystem::path& video, const std::string& voice_id,
                         deepseek::LlmProvider provider) {
    Phase1Input in;
    in.video = video;
    in.voice_id = voice_id;
    in.provider = std::move(provider);
    in.font_size = config.subtitle.font_size;
    in.model_size = config.whisper.model_size;
    in.asr_denoise = config.denoise.asr_enabled;
    return in;
}

Result<Phase1Result> run_phase1(const ProgressSink& sink, const Phase1Input& in) {
    // The engine is chosen once and used for both the cache label and recognition, so cached words
    // belong to the engine that would have run.
    EngineChoice engine = choose_engine();

    std::optional<std::filesystem::path> cache;
    // When the MD5 cannot be had, there is no cache path: words are recognised and not stored.
    if (auto md5 = remembered_file_md5(in.video))
        cache = work_dir_for(in.video) / std::string(SUBS_DIR) /
                asr_cache_name(*md5, engine_cache_label(engine.engine, in.model_size));

    std::optional<std::vector<SubWord>> cached;
    if (cache) cached = asr::load_word_cache(*cache);
    std::vector<SubWord> words;
    if (cached) {
        words = std::move(*cached);
        emit_progress(sink, "asr", fmt::format("命中识别缓存: {} 个词（跳过识别、秒过）", words.size()), 35.0f);
    } else {
        words = ZN_TRY(extract_and_recognise(sink, in, engine));
        if (cache) asr::store_word_cache(*cache, words);
        emit_progress(sink, "asr", fmt::format("词级识别完成: {} 个词（已缓存，下次秒过）", words.size()), 35.0f);
    }

    // This is the last checkpoint; from sentence building on, the run goes to its end.
    ZN_CHECK(checkpoint());

    auto info = ZN_TRY(ffmpeg::video_facts(in.video));
    // For example, width 1920 and font 48 give 1920 × 0.8 / 48 = 32 characters.
    std::size_t max_chars = max_chars_for(info.width, in.font_size);
    emit_progress(sink, "deepseek",
                  fmt::format("步骤 3/4: {} 自然断句+智能去重（单句≤{}字）...", in.provider.name, max_chars), 45.0f);

    std::vector<SubLine> lines = build_sentences(sink, in, words, max_chars);
    // Cut times of split lines snap to the recognised word boundaries.
    lines = split_long_lines(lines, max_chars, words);
    emit_progress(sink, "deepseek", fmt::format("字幕 A 生成完成: {} 句", lines.size()), 70.0f);

    if (deepseek::needs_english_translation(in.voice_id)) {
        emit_progress(sink, "deepseek", "步骤 3.25/4: 翻译为英文...", 75.0f);
        lines = ZN_TRY(deepseek::translate_subtitles(in.provider, lines));
    }

    emit_progress(sink, "deepseek", "步骤 3.5/4: 句子间隙合并...", 85.0f);
    close_gaps(lines);
    emit_progress(sink, "deepseek", fmt::format("间隙合并完成: {} 句", lines.size()), 90.0f);

    // Without lines there is no tail to extend, so no duration is probed.
    if (!lines.empty()) {
        // The facts read above tell the length; of a file that tells none ffprobe is asked, as before.
        double duration = info.duration > 0.0 ? info.duration : ZN_TRY(ffmpeg::probe_duration(in.video));
        double end = extend_tail(lines, duration);
        emit_progress(sink, "deepseek", fmt::format("尾句延后至: {:.1f}s (视频时长: {:.1f}s)", end, duration), 95.0f);
    }

    emit_progress(sink, "deepseek", "步骤 3.75/4: AI 质检（审稿挑疑点）...", 97.0f);
    std::vector<QcIssue> issues;
    // A proof-reading failure leaves `issues` empty and does not fail the phase.
    if (auto qc = deepseek::proofread_subtitles(in.provider, lines)) {
        issues = std::move(*qc);
        if (!issues.empty())
            emit_progress(sink, "deepseek", fmt::format("AI 质检：发现 {} 处疑点", issues.size()), 98.0f);
    } else {
        logging::warn(LOG, "AI 质检失败，跳过（不阻断识别）", {{"error", app_error_text(qc.error())}});
    }

    emit_progress(sink, "done", "步骤 4/4: 请检查和编辑字幕，确认后继续", 100.0f);
    return Phase1Result{std::move(lines), std::move(issues)};
}

}  // namespace zn::pipeline
