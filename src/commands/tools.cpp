#include "commands/tools.hpp"

#include <fmt/format.h>

#include "commands/args.hpp"
#include "config_store/store.hpp"
#include "json/json_read.hpp"
#include "records_json.hpp"
#include "setup/tool_detection.hpp"
#include "text/utf8.hpp"

namespace zn::commands {

namespace {

nlohmann::ordered_json detected_for(const AppConfig& cfg) {
    return setup::env_status_json(setup::detect_tools(json::variant_name(cfg.whisper.model_size)));
}

}  // namespace

Status set_tool_entry(ToolPaths& tools, std::string_view kind, const std::optional<std::string>& path) {
    std::optional<std::string>* entry = kind == "ffmpeg"          ? &tools.ffmpeg
                                        : kind == "whisper"       ? &tools.whisper
                                        : kind == "whisper_model" ? &tools.whisper_model
                                                                  : nullptr;
    if (!entry) return fail(AppError::Message(fmt::format("未知依赖类型: {}", kind)));
    std::optional<std::string> trimmed;
    if (path) trimmed = text::trim_unicode_ws(*path);
    if (trimmed && trimmed->empty()) trimmed.reset();
    *entry = std::move(trimmed);
    return {};
}

Result<nlohmann::ordered_json> cmd_detect_env(const Call&) {
    AppConfig cfg = ZN_TRY(load_app_config());
    return detected_for(cfg);
}

Result<nlohmann::ordered_json> cmd_set_tool_path(const Call& call) {
    std::string kind = ZN_TRY(arg_text(call, "kind"));
    std::optional<std::string> path = ZN_TRY(arg_optional_text(call, "path"));
    AppConfig cfg = ZN_TRY(load_app_config());
    ZN_CHECK(set_tool_entry(cfg.tools, kind, path));
    ZN_CHECK(save_app_config(cfg));
    return detected_for(cfg);
}

}  // namespace zn::commands
