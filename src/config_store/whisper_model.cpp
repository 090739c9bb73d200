/*
 * Picks the model argument for the local recognition engine by checking the disk in order: the
 * configured folder, then the model folder under the models directory, then the bare size name.
 */
#include "config_store/whisper_model.hpp"

#include <filesystem>

#include "config_store/folders.hpp"
#include "config_store/tool_path.hpp"
#include "json/records_json.hpp"
#include "text/utf8.hpp"

namespace zn {

std::string resolve_whisper_model(std::string_view size_name) {
    std::error_code ec;
    // The error_code overloads make an unreadable path count as absent instead of throwing.
    if (auto configured = configured_tool_path("whisper_model"))
        if (std::filesystem::is_directory(*configured, ec)) return *configured;
    if (auto models = models_dir()) {
        auto folder = *models / std::string(size_name);
        if (std::filesystem::is_regular_file(folder / "model.bin", ec)) return text::path_to_text(folder);
    }
    return std::string(size_name);
}

std::string resolve_whisper_model(ModelSize size) { return resolve_whisper_model(json::variant_name(size)); }

}  // namespace zn
