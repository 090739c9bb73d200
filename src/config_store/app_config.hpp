/*
 * The user configuration is declared as nested plain structs, each with a defaulted equality so
 * whole configs or single pieces compare member by member. The JSON descriptor tables refer to
 * these members by pointer and mark each key required or defaulted. Adding a member therefore also
 * needs a table entry before it is read or written. The default_* helpers only value-initialize,
 * so a default is changed in exactly one place, the member initializer.
 */
#pragma once
// The whole user configuration. Plain values; the defaults are the member initializers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records.hpp"

namespace zn {

struct WhisperConfig {
    ModelSize model_size = ModelSize::LargeV3;
    std::string device = "auto";
    std::string compute_type = "auto";
    // Defaulted == compares every member in declaration order, so a new member joins the
    // comparison without further code.
    bool operator==(const WhisperConfig&) const = default;
};

struct VoicesConfig {
    VoiceMode mode = VoiceMode::Clone;
    VoiceSource source = VoiceSource::EdgeTts;
    std::optional<std::string> minimax_current;
    std::optional<std::string> aliyun_current;
    std::optional<std::string> volcano_current;
    std::optional<std::string> custom_api_current;
    std::optional<std::string> edge_voice;
    std::vector<Voice> edge_cache;
    std::vector<Voice> custom_voices;
    bool operator==(const VoicesConfig&) const = default;
};

struct SubStyle {
    std::uint32_t font_size = 48;
    bool bg_enabled = false;
    // Colors are kept as text such as "#FFFF00". Nothing here checks their format.
    std::string bg_color = "#000000";
    double bg_opacity = 0.5;
    std::string text_color = "#FFFF00";
    bool outline_enabled = true;
    std::string outline_color = "#000000";
    std::uint32_t outline_width = 2;
    // line_offset is the only SubStyle member a file may omit; the other eight keys are required
    // by its descriptor.
    double line_offset = 0.0;
    bool operator==(const SubStyle&) const = default;
};

struct MinimaxParams {
    std::string model = "speech-2.8-hd";
    double speed = 1.0;
    double vol = 1.0;
    double pitch = 0.0;
    bool operator==(const MinimaxParams&) const = default;
};

// Not sent: the CosyVoice service takes none of them; they only enter the clip cache key.
struct AliyunParams {
    // Unlike the floating-point factors of the other providers, these are integers, each
    // defaulting to 50.
    std::int32_t speed = 50;
    std::int32_t pitch = 50;
    std::int32_t volume = 50;
    bool operator==(const AliyunParams&) const = default;
};

struct VolcanoParams {
    // app_id, instance, emotion and context_text default to empty. Every VolcanoParams key is
    // still required when a volcano object is present, so empty strings must be written out.
    std::string app_id;
    std::string resource_id = "seed-tts-2.0";
    std::string instance;
    std::string model = "seed-tts-2.0-standard";
    std::string emotion;
    double emotion_scale = 1.0;
    double speech_rate = 1.0;
    double loudness_rate = 1.0;
    double pitch = 1.0;
    std::string context_text;
    bool operator==(const VolcanoParams&) const = default;
};

struct EdgeParams {
    double speed = 1.0;
    double pitch = 0.0;
    double volume = 0.0;
    bool operator==(const EdgeParams&) const = default;
};

// Named constants so the struct initializers and any other user share one default text.
inline constexpr const char* default_output_mode = "auto";
inline constexpr const char* default_semantic_provider = "deepseek";

struct DenoiseConfig {
    bool asr_enabled = true;
    std::string output_mode = default_output_mode;
    bool operator==(const DenoiseConfig&) const = default;
};

struct SemanticConfig {
    std::string provider = default_semantic_provider;
    std::string custom_base;
    std::string custom_model;
    bool operator==(const SemanticConfig&) const = default;
};

struct ToolPaths {
    std::optional<std::string> ffmpeg;
    std::optional<std::string> whisper;
    std::optional<std::string> whisper_model;
    bool operator==(const ToolPaths&) const = default;
};

struct AppConfig {
    // The version is read and written like any other field and defaults to 1 when a file omits it.
    std::uint32_t version = 1;
    WhisperConfig whisper;
    VoicesConfig voices;
    SubStyle subtitle;
    double gap_threshold = 1.0;
    std::vector<std::string> recent_files;
    MinimaxParams minimax;
    AliyunParams aliyun;
    VolcanoParams volcano;
    EdgeParams edge;
    // This stays unset (not an empty string) until a value is given, and is then written as an
    // explicit key.
    std::optional<std::string> custom_api_base;
    bool burn_subs = true;
    bool cloud_asr = false;
    std::string asr_provider;
    DenoiseConfig denoise;
    SemanticConfig semantic;
    double video_speed = 1.0;
    ToolPaths tools;
    bool operator==(const AppConfig&) const = default;
};

// A brace-initialized return yields exactly the member initializers, so these helpers cannot drift
// from the struct defaults.
inline AppConfig default_app_config() { return {}; }
inline WhisperConfig default_whisper_config() { return {}; }
inline SubStyle default_sub_style() { return {}; }
inline MinimaxParams default_minimax_params() { return {}; }
inline VolcanoParams default_volcano_params() { return {}; }
inline VoicesConfig default_voices_config() { return {}; }
inline AliyunParams default_aliyun_params() { return {}; }
inline EdgeParams default_edge_params() { return {}; }
inline DenoiseConfig default_denoise_config() { return {}; }
inline SemanticConfig default_semantic_config() { return {}; }
inline ToolPaths default_tool_paths() { return {}; }

}  // namespace zn
