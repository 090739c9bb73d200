/*
 * The program's per-user paths are built from the platform's data and log bases. A call fails with
 * a message when a base cannot be found, and the folders are created only on request.
 */
#include "config_store/folders.hpp"

#include "platform/folders.hpp"

namespace zn {

Result<std::filesystem::path> data_dir() {
    auto base = platform::user_data_base();
    if (!base) return fail(AppError::Message("cannot resolve ~/Library/Application Support"));
    return *base / "Zentrik";
}

Result<std::filesystem::path> config_path() { return ZN_TRY(data_dir()) / "app-config.json"; }
Result<std::filesystem::path> models_dir() { return ZN_TRY(data_dir()) / "models"; }
Result<std::filesystem::path> audio_previews_dir() { return ZN_TRY(data_dir()) / "audio_previews"; }

Result<std::filesystem::path> logs_dir() {
    auto base = platform::user_log_base();
    if (!base) return fail(AppError::Message("cannot resolve home dir"));
    return *base / "Zentrik" / "logs";
}

Status ensure_dirs() {
    auto d = ZN_TRY(data_dir());
    auto m = ZN_TRY(models_dir());
    auto a = ZN_TRY(audio_previews_dir());
    auto l = ZN_TRY(logs_dir());
    // All four paths are resolved before any folder is made, so a failing base leaves nothing
    // created. Creation stops at the first error.
    for (const auto& p : {d, m, a, l}) {
        std::error_code ec;
        std::filesystem::create_directories(p, ec);
        if (ec) return fail(AppError::Io(ec));
    }
    return {};
}

}  // namespace zn
