#pragma once
// The per-user folders and files of the program. They only compute paths.
#include <filesystem>

#include "core/error.hpp"

namespace zn {

Result<std::filesystem::path> data_dir();           // <data base>/Zentrik
Result<std::filesystem::path> config_path();        // data folder / "app-config.json"
Result<std::filesystem::path> models_dir();         // data folder / "models"
Result<std::filesystem::path> audio_previews_dir(); // data folder / "audio_previews"
Result<std::filesystem::path> logs_dir();           // <state base>/Zentrik/logs

// Creates the data, models, audio-previews and log folders.
Status ensure_dirs();

}  // namespace zn
