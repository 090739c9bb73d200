#pragma once
// The configuration record as JSON: the strict reader of the file's text, the
// readers of an already parsed value (a command's argument), and the writers
// (pretty for the file, compact for answers).
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config_store/app_config.hpp"
#include "core/error.hpp"

namespace zn {

// The whole text of a configuration file. Errors are AppError::Json naming line and column.
Result<AppConfig> parse_app_config(std::string_view text);

// Two-space indentation, keys in declaration order, nothing after the closing brace.
std::string app_config_to_pretty_json(const AppConfig& cfg);
std::string app_config_to_json(const AppConfig& cfg);
// The same record as a JSON value, keys in declaration order (a command's answer).
nlohmann::ordered_json app_config_to_value(const AppConfig& cfg);
// Compact texts of pieces, byte for byte as inside app_config_to_json.
std::string write_sub_style_json(const SubStyle& style);
std::string write_voice_list_json(const std::vector<Voice>& voices);

// Readers of a parsed value: same keys, defaults and rules as parse_app_config,
// but a repeated key has already been reduced to its last occurrence.
Result<AppConfig> app_config_from_value(const nlohmann::json& v);
Result<WhisperConfig> whisper_config_from_value(const nlohmann::json& v);
Result<VoicesConfig> voices_config_from_value(const nlohmann::json& v);
Result<SubStyle> sub_style_from_value(const nlohmann::json& v);
Result<MinimaxParams> minimax_params_from_value(const nlohmann::json& v);
Result<AliyunParams> aliyun_params_from_value(const nlohmann::json& v);
Result<VolcanoParams> volcano_params_from_value(const nlohmann::json& v);
Result<EdgeParams> edge_params_from_value(const nlohmann::json& v);
Result<DenoiseConfig> denoise_config_from_value(const nlohmann::json& v);
Result<SemanticConfig> semantic_config_from_value(const nlohmann::json& v);
Result<ToolPaths> tool_paths_from_value(const nlohmann::json& v);

}  // namespace zn
