/*
 * Gathers the environment status. ffmpeg counts as found only together with ffprobe, the engine
 * comes from the engine search, and the model is either a resolved local path or a hub cache
 * snapshot. Texts are made valid UTF-8 before going into EnvStatus. env_status_json writes the
 * three entries, with null for an absent path or kind.
 */
#include "setup/tool_detection.hpp"

#include "asr/engine_search.hpp"
#include "config_store/whisper_model.hpp"
#include "json/json_read.hpp"
#include "setup/hub_cache.hpp"
#include "text/utf8.hpp"

namespace zn::setup {

namespace {

std::optional<std::string> as_text(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    return text::to_valid_utf8(*path);
}

ToolStatus engine_status(const asr::WhisperEngine& engine) {
    using K = asr::WhisperEngine::Kind;
    if (engine.kind == K::Missing) return {};
    // Any found kind other than Python is reported as "frozen".
    return {true, text::to_valid_utf8(engine.path), engine.kind == K::Python ? "python" : "frozen"};
}

std::optional<std::string> model_path(std::string_view model_size) {
    std::string resolved = resolve_whisper_model(model_size);
    // When resolve_whisper_model hands back the size unchanged, it is not treated as a path and
    // the hub cache is searched instead.
    if (resolved != model_size) return text::to_valid_utf8(resolved);
    return find_hub_model(model_size);
}

void write_tool_status(nlohmann::ordered_json& out, const char* member, const ToolStatus& s) {
    auto& o = out[member] = nlohmann::ordered_json::object();
    o["found"] = s.found;
    o["path"] = json::to_ordered(s.path);
    o["kind"] = json::to_ordered(s.kind);
}

}  // namespace

EnvStatus detect_tools(std::string_view model_size, const ffmpeg::ToolSearch& search) {
    auto ffmpeg_path = as_text(ffmpeg::locate_ffmpeg(search));
    bool ffprobe_found = ffmpeg::locate_ffprobe(search).has_value();
    EnvStatus s;
    // found needs both tools, but the path is ffmpeg's; with ffprobe missing the path is still
    // filled in while found is false.
    s.ffmpeg = {ffmpeg_path && ffprobe_found, ffmpeg_path, std::nullopt};
    s.whisper = engine_status(asr::locate_whisper_engine(search.tool_dirs));
    auto model = model_path(model_size);
    s.model = {model.has_value(), model, std::nullopt};
    return s;
}

nlohmann::ordered_json env_status_json(const EnvStatus& status) {
    auto out = nlohmann::ordered_json::object();
    write_tool_status(out, "ffmpeg", status.ffmpeg);
    write_tool_status(out, "whisper", status.whisper);
    write_tool_status(out, "model", status.model);
    return out;
}

}  // namespace zn::setup
