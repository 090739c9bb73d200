/*
 * Each configuration struct is described to the generic JSON record reader and writer as a table
 * of entries, each giving a member pointer, its key and whether the key is required or defaulted.
 * Every wrapper below then reuses those tables. Table order equals struct declaration order, and
 * it is the key order of written JSON, because the writers build an ordered_json value. The same
 * tables serve text parsing, parsed-value reading and both writers, so one entry governs a key
 * everywhere.
 */
#include "config_store/config_json.hpp"

#include "json/json_read.hpp"
#include "json/json_write.hpp"
#include "json/records_json.hpp"

namespace zn::json {

namespace {
// Short aliases keep each table at one line per field.
constexpr Need Req = Need::Required;
constexpr Need Def = Need::Defaulted;
}  // namespace

// The macro ends in the signature of fields(), so the braces after each use are that function's
// body. It is undefined after the last table.
#define ZN_RECORD(R) \
    ZN_JSON_RECORD(R);   \
    std::span<const FieldDesc<R>> RecordDesc<R>::fields()

// Every whisper key is required. A partial whisper object is rejected, even though AppConfig lets
// the whole object be omitted.
ZN_RECORD(WhisperConfig) {
    // A function-local static table is built once on first use, and the returned span stays valid
    // for the life of the program.
    static const FieldDesc<WhisperConfig> f[] = {
        field<&WhisperConfig::model_size>("model_size", Req),
        field<&WhisperConfig::device>("device", Req),
        field<&WhisperConfig::compute_type>("compute_type", Req),
    };
    return f;
}

// Every voices key may be omitted, so {} reads as the default voices config.
ZN_RECORD(VoicesConfig) {
    static const FieldDesc<VoicesConfig> f[] = {
        field<&VoicesConfig::mode>("mode", Def),
        field<&VoicesConfig::source>("source", Def),
        field<&VoicesConfig::minimax_current>("minimax_current", Def),
        field<&VoicesConfig::aliyun_current>("aliyun_current", Def),
        field<&VoicesConfig::volcano_current>("volcano_current", Def),
        field<&VoicesConfig::custom_api_current>("custom_api_current", Def),
        field<&VoicesConfig::edge_voice>("edge_voice", Def),
        field<&VoicesConfig::edge_cache>("edge_cache", Def),
        field<&VoicesConfig::custom_voices>("custom_voices", Def),
    };
    return f;
}

// Only line_offset may be absent, so a subtitle object without it still reads, with offset 0.0.
ZN_RECORD(SubStyle) {
    static const FieldDesc<SubStyle> f[] = {
        field<&SubStyle::font_size>("font_size", Req),
        field<&SubStyle::bg_enabled>("bg_enabled", Req),
        field<&SubStyle::bg_color>("bg_color", Req),
        field<&SubStyle::bg_opacity>("bg_opacity", Req),
        field<&SubStyle::text_color>("text_color", Req),
        field<&SubStyle::outline_enabled>("outline_enabled", Req),
        field<&SubStyle::outline_color>("outline_color", Req),
        field<&SubStyle::outline_width>("outline_width", Req),
        field<&SubStyle::line_offset>("line_offset", Def),
    };
    return f;
}

ZN_RECORD(MinimaxParams) {
    static const FieldDesc<MinimaxParams> f[] = {
        field<&MinimaxParams::model>("model", Req),
        field<&MinimaxParams::speed>("speed", Req),
        field<&MinimaxParams::vol>("vol", Req),
        field<&MinimaxParams::pitch>("pitch", Req),
    };
    return f;
}

// All three keys are required, although the values only feed a cache key.
ZN_RECORD(AliyunParams) {
    static const FieldDesc<AliyunParams> f[] = {
        field<&AliyunParams::speed>("speed", Req),
        field<&AliyunParams::pitch>("pitch", Req),
        field<&AliyunParams::volume>("volume", Req),
    };
    return f;
}

// All ten keys are required, including strings that default to empty.
ZN_RECORD(VolcanoParams) {
    static const FieldDesc<VolcanoParams> f[] = {
        field<&VolcanoParams::app_id>("app_id", Req),
        field<&VolcanoParams::resource_id>("resource_id", Req),
        field<&VolcanoParams::instance>("instance", Req),
        field<&VolcanoParams::model>("model", Req),
        field<&VolcanoParams::emotion>("emotion", Req),
        field<&VolcanoParams::emotion_scale>("emotion_scale", Req),
        field<&VolcanoParams::speech_rate>("speech_rate", Req),
        field<&VolcanoParams::loudness_rate>("loudness_rate", Req),
        field<&VolcanoParams::pitch>("pitch", Req),
        field<&VolcanoParams::context_text>("context_text", Req),
    };
    return f;
}

ZN_RECORD(EdgeParams) {
    static const FieldDesc<EdgeParams> f[] = {
        field<&EdgeParams::speed>("speed", Req),
        field<&EdgeParams::pitch>("pitch", Req),
        field<&EdgeParams::volume>("volume", Req),
    };
    return f;
}

// Every key of the three small records below is defaulted, so each of them may be given as {}.
ZN_RECORD(DenoiseConfig) {
    static const FieldDesc<DenoiseConfig> f[] = {
        field<&DenoiseConfig::asr_enabled>("asr_enabled", Def),
        field<&DenoiseConfig::output_mode>("output_mode", Def),
    };
    return f;
}

ZN_RECORD(SemanticConfig) {
    static const FieldDesc<SemanticConfig> f[] = {
        field<&SemanticConfig::provider>("provider", Def),
        field<&SemanticConfig::custom_base>("custom_base", Def),
        field<&SemanticConfig::custom_model>("custom_model", Def),
    };
    return f;
}

ZN_RECORD(ToolPaths) {
    static const FieldDesc<ToolPaths> f[] = {
        field<&ToolPaths::ffmpeg>("ffmpeg", Def),
        field<&ToolPaths::whisper>("whisper", Def),
        field<&ToolPaths::whisper_model>("whisper_model", Def),
    };
    return f;
}

// Every top-level key is defaulted, so "{}" parses to default_app_config(). A nested object that
// is present must still satisfy its own table: {"subtitle":{"font_size":40}} fails because
// bg_enabled and the other required subtitle keys are missing.
ZN_RECORD(AppConfig) {
    static const FieldDesc<AppConfig> f[] = {
        field<&AppConfig::version>("version", Def),
        field<&AppConfig::whisper>("whisper", Def),
        field<&AppConfig::voices>("voices", Def),
        field<&AppConfig::subtitle>("subtitle", Def),
        field<&AppConfig::gap_threshold>("gap_threshold", Def),
        field<&AppConfig::recent_files>("recent_files", Def),
        field<&AppConfig::minimax>("minimax", Def),
        field<&AppConfig::aliyun>("aliyun", Def),
        field<&AppConfig::volcano>("volcano", Def),
        field<&AppConfig::edge>("edge", Def),
        field<&AppConfig::custom_api_base>("custom_api_base", Def),
        field<&AppConfig::burn_subs>("burn_subs", Def),
        field<&AppConfig::cloud_asr>("cloud_asr", Def),
        field<&AppConfig::asr_provider>("asr_provider", Def),
        field<&AppConfig::denoise>("denoise", Def),
        field<&AppConfig::semantic>("semantic", Def),
        field<&AppConfig::video_speed>("video_speed", Def),
        field<&AppConfig::tools>("tools", Def),
    };
    return f;
}

#undef ZN_RECORD

}  // namespace zn::json

namespace zn {

// The shared reader parses the text and fills the record in one step, so syntax and field errors
// come from the same place.
Result<AppConfig> parse_app_config(std::string_view text) { return json::read_text<AppConfig>(text); }

// Both writers serialize the same ordered value, so the pretty and compact texts differ only in
// whitespace.
std::string app_config_to_pretty_json(const AppConfig& cfg) { return json::dump_pretty(json::to_ordered(cfg)); }
std::string app_config_to_json(const AppConfig& cfg) { return json::dump(json::to_ordered(cfg)); }
nlohmann::ordered_json app_config_to_value(const AppConfig& cfg) { return json::to_ordered(cfg); }
// Pieces go through the same to_ordered as the whole config, which is why their text matches the
// corresponding part of app_config_to_json.
std::string write_sub_style_json(const SubStyle& style) { return json::dump(json::to_ordered(style)); }
std::string write_voice_list_json(const std::vector<Voice>& voices) { return json::dump(json::to_ordered(voices)); }

// These readers use the descriptor tables above, so a key's need is the same whether it arrives in
// a file or in a parsed value.
Result<AppConfig> app_config_from_value(const nlohmann::json& v) { return json::read_value<AppConfig>(v); }
Result<WhisperConfig> whisper_config_from_value(const nlohmann::json& v) { return json::read_value<WhisperConfig>(v); }
Result<VoicesConfig> voices_config_from_value(const nlohmann::json& v) { return json::read_value<VoicesConfig>(v); }
Result<SubStyle> sub_style_from_value(const nlohmann::json& v) { return json::read_value<SubStyle>(v); }
Result<MinimaxParams> minimax_params_from_value(const nlohmann::json& v) { return json::read_value<MinimaxParams>(v); }
Result<AliyunParams> aliyun_params_from_value(const nlohmann::json& v) { return json::read_value<AliyunParams>(v); }
Result<VolcanoParams> volcano_params_from_value(const nlohmann::json& v) { return json::read_value<VolcanoParams>(v); }
Result<EdgeParams> edge_params_from_value(const nlohmann::json& v) { return json::read_value<EdgeParams>(v); }
Result<DenoiseConfig> denoise_config_from_value(const nlohmann::json& v) { return json::read_value<DenoiseConfig>(v); }
Result<SemanticConfig> semantic_config_from_value(const nlohmann::json& v) { return json::read_value<SemanticConfig>(v); }
Result<ToolPaths> tool_paths_from_value(const nlohmann::json& v) { return json::read_value<ToolPaths>(v); }

}  // namespace zn
