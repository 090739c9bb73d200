/*
 * Runs one headless job from start to finish. It checks the input video, exports keys given on the
 * command line into the environment, loads the configuration and applies the overrides. It then
 * refuses renders the command line cannot run, runs phase 1 to get subtitle lines, builds the
 * timeline and decides on output denoising. It renders with either the clone path or the original
 * path and, when an output folder is given, moves the result into it. Status lines go straight to
 * standard output and are flushed after each write.
 */
#include "cli/run_cli.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "config_store/store.hpp"  // load_app_config
#include "deepseek/provider.hpp"
#include "pipeline/work/noise_memo.hpp"
#include "ffmpeg/number_text.hpp"
#include "ffmpeg/video_facts.hpp"
#include "pipeline/render/clone_render.hpp"
#include "pipeline/render/original_render.hpp"
#include "pipeline/phase1/phase1.hpp"
#include "pipeline/phase1/phase1_steps.hpp"
#include "pipeline/phase1/qc_apply.hpp"
#include "pipeline/work/work_folder.hpp"
#include "progress/progress.hpp"
#include "text/utf8.hpp"

namespace zn::cli {

namespace fs = std::filesystem;

namespace {

// Writes with the explicit size and flushes, so each message shows at once even when stdout is a
// pipe.
void print_out(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}

std::string_view mode_label(VoiceMode m) {
    switch (m) {
        case VoiceMode::Original: return "原声";
        case VoiceMode::Clone: return "AI声";
        case VoiceMode::Recording: return "复录";
    }
    return "";
}

std::string_view source_label(VoiceSource s) {
    switch (s) {
        case VoiceSource::Minimax: return "MiniMax";
        case VoiceSource::Aliyun: return "阿里云百炼";
        case VoiceSource::Volcano: return "火山引擎";
        case VoiceSource::EdgeTts: return "Edge-TTS";
        case VoiceSource::CustomApi: return "自定义API";
        case VoiceSource::Recording: return "复录";
    }
    return "";
}

}  // namespace

// The burn flag is formatted by fmt as true/false, and an empty voice id is shown as a
// placeholder.
std::string cli_settings_line(const AppConfig& cfg, const std::string& voice_id, bool burn_subs) {
    return fmt::format("  模式={} 来源={} 音色={} whisper={} 间隙阈值={}s 烧字幕={}", mode_label(cfg.voices.mode),
                       source_label(cfg.voices.source), voice_id.empty() ? "(无)" : voice_id,
                       pipeline::model_size_name(cfg.whisper.model_size), ffmpeg::plain_decimal(cfg.gap_threshold), burn_subs);
}

// Any output_mode other than "on" or "off" falls back to the remembered noise check, which must
// both give an answer and answer yes for denoising to turn on.
std::pair<bool, std::string> decide_output_denoise(const AppConfig& cfg, const fs::path& video) {
    const auto& mode = cfg.denoise.output_mode;
    if (mode == "on") return {true, "配置=总是"};
    if (mode == "off") return {false, ""};
    auto noisy = pipeline::remembered_noise_floor(video);
    if (noisy && *noisy) return {true, "检测到噪声底偏高"};
    return {false, ""};
}

Result<fs::path> move_into_output(const fs::path& rendered, const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path target = folder / rendered.filename();
    // When the video was already rendered inside the folder, both paths are the same and nothing
    // is moved.
    if (target == rendered || target.native() == rendered.native()) return target;
    ZN_CHECK(pipeline::move_file(rendered, target));
    return target;
}

// Original always passes. Clone needs a non-empty voice id and a source other than Recording.
// Recording is always refused.
Status check_render_mode(VoiceMode mode, VoiceSource source, const std::string& voice_id) {
    switch (mode) {
        case VoiceMode::Original: return {};
        case VoiceMode::Clone:
            if (voice_id.empty()) return fail(AppError::Tts("AI声模式需要 --voice 或在「TTS设置」选定音色"));
            // Every sentence would fail with this after phase 1.
            if (source == VoiceSource::Recording) return fail(AppError::Tts("recording 模式不经 TTS 合成"));
            return {};
        case VoiceMode::Recording:
            return fail(AppError::Invalid("命令行模式暂不支持复录(recording)，请用图形界面"));
    }
    return {};
}

Result<fs::path> run_cli(const CliOptions& opts) {
    auto video_opt = cli_option(opts, "video");
    if (!video_opt) return fail(AppError::Invalid("缺少 --video"));
    fs::path video(*video_opt);
    std::error_code ec;
    if (!fs::exists(video, ec)) return fail(AppError::NotFound(fmt::format("视频不存在: {}", *video_opt)));
    if (!fs::is_regular_file(video, ec)) return fail(AppError::Invalid(fmt::format("不是视频文件: {}", *video_opt)));

    // setenv overwrites any existing value, and it runs before the configuration is loaded and the
    // provider resolved, so later reads of these variables in this process see the given keys.
    if (auto k = cli_option(opts, "ds-key")) ::setenv("DEEPSEEK_API_KEY", k->c_str(), 1);
    if (auto k = cli_option(opts, "mm-key")) ::setenv("MINIMAX_API_KEY", k->c_str(), 1);

    AppConfig cfg = ZN_TRY(load_app_config());
    ZN_CHECK(apply_cli_overrides(opts, cfg));
    if (cli_option(opts, "sub-font")) print_out("注意：当前字体固定为 PingFang SC，--sub-font 暂未接入。\n");
    auto burn_opt = cli_option(opts, "burn-subs");
    // --burn-subs is read here rather than in apply_cli_overrides; without it the configured value
    // is used.
    bool burn = burn_opt ? parse_cli_bool(*burn_opt) : cfg.burn_subs;
    std::string voice_id = cli_voice_id(cli_option(opts, "voice"), cfg);
    auto provider = ZN_TRY(deepseek::resolve_llm_provider(cfg));
    // Refusals come before phase 1 spends recognition and chat-model calls, and
    // before anything is written beside the video.
    ZN_TRY(ffmpeg::source_video_facts(video));
    ZN_CHECK(check_render_mode(cfg.voices.mode, cfg.voices.source, voice_id));
    ProgressSink sink = cli_progress_sink();

    print_out(fmt::format("▶ 命令行出片：{}\n", *video_opt));
    print_out(cli_settings_line(cfg, voice_id, burn) + "\n");

    auto [lines, issues] = ZN_TRY(pipeline::run_phase1(sink, pipeline::phase1_input(cfg, video, voice_id, provider)));
    if (auto line = pipeline::qc_applied_line(pipeline::apply_qc_issues(lines, issues))) print_out(*line + "\n");
    // No render runs without at least one subtitle line.
    if (lines.empty()) return fail(AppError::Message("Phase1 未生成任何字幕"));
    print_out(fmt::format("Phase1 完成：{} 句字幕\n", lines.size()));

    // Rows are muted for every mode except Original.
    auto timeline = build_cli_timeline(lines, cfg.gap_threshold, cfg.voices.mode != VoiceMode::Original);
    auto [denoise, reason] = decide_output_denoise(cfg, video);
    if (denoise) print_out(fmt::format("出片降噪：启用（{}）\n", reason));

    // Only the original and synthesized voices get here (check_render_mode).
    fs::path rendered =
        cfg.voices.mode == VoiceMode::Clone
            ? ZN_TRY(pipeline::run_phase2_clone(sink, video, timeline, lines, cfg.voices.source, voice_id, cfg, burn,
                                                denoise))
            : ZN_TRY(pipeline::run_phase2_original(sink, video, timeline, cfg.subtitle, burn, denoise));

    auto output = cli_option(opts, "output");
    // Without --output, the video stays where the renderer wrote it.
    if (!output) return rendered;
    return move_into_output(rendered, fs::path(*output));
}

}  // namespace zn::cli
