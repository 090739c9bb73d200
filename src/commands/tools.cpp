/*
 * Detects the external tools and stores user-pinned paths for them. Both commands answer the
 * EnvStatus that is detected for the model size in the configuration.
 */
#include "commands/tools.hpp"

#include <fmt/format.h>

#include "commands/args.hpp"
#include "config_store/store.hpp"
#include "json/json_read.hpp"
#include "json/records_json.hpp"
#include "setup/tool_detection.hpp"
#include "text/utf8.hpp"

namespace zn::commands {

namespace {

// Detection is keyed by the configured whisper model size, passed by its variant name.
nlohmann::ordered_json detected_for(const AppConfig& cfg) {
    return setup::env_status_json(setup::detect_tools(json::variant_name(cfg.whisper.model_size)));
}

}  // namespace

std::optional<std::string>* tool_entry(ToolPaths& tools, std::string_view kind) {
    if (kind == "ffmpeg") return &tools.ffmpeg;
    if (kind == "whisper") return &tools.whisper;
    if (kind == "whisper_model") return &tools.whisper_model;
    return nullptr;
}

// Example: " ffmpeg " is stored as "ffmpeg", while "   " and no path at all both store none.
std::optional<std::string> normalized_tool_path(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    std::string trimmed = text::trim_unicode_ws(*path);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

Result<nlohmann::ordered_json> cmd_detect_env(const Call&) {
    AppConfig cfg = ZN_TRY(load_app_config());
    return detected_for(cfg);
}

Result<nlohmann::ordered_json> cmd_set_tool_path(const Call& call) {
    std::string kind = ZN_TRY(arg_text(call, "kind"));
    std::optional<std::string> path = ZN_TRY(arg_optional_text(call, "path"));
    // A configuration that cannot be loaded is reported before an unknown kind.
    AppConfig current = ZN_TRY(load_app_config());
    // The kind is checked against the loaded config before any update, so an unknown kind never
    // writes the configuration.
    if (!tool_entry(current.tools, kind)) return fail(AppError::Message(fmt::format("未知依赖类型: {}", kind)));
    // The lambda looks the entry up again on the config being updated. The check above guarantees
    // that the lookup is non-null.
    auto update = ZN_TRY(update_app_config([&](AppConfig& cfg) { *tool_entry(cfg.tools, kind) = normalized_tool_path(path); }));
    // The save status is checked before answering, so a failed save becomes the command's error
    // instead of an answer.
    ZN_CHECK(update.saved);
    return detected_for(update.config);
}

}  // namespace zn::commands
