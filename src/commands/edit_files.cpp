// The per-video files the editor keeps in the work folder's "字幕": the saved
// edit, stored as the page hands it, and the output timing, read back as text.
#include <algorithm>

#include "commands/args.hpp"
#include "commands/config.hpp"
#include "fs/state_file.hpp"
#include "pipeline/work/work_folder.hpp"
#include "json/records_json.hpp"

namespace zn::commands {

namespace fs = std::filesystem;

namespace {

fs::path subs_dir_of(const std::string& video) { return pipeline::work_dir_for(video) / pipeline::SUBS_DIR; }

// The file's text, or null when it cannot be read as UTF-8.
nlohmann::ordered_json text_or_null(const fs::path& p) {
    auto text = zn::fs::read_text(p);
    if (!text) return nullptr;
    return std::move(*text);
}

}  // namespace

Result<nlohmann::ordered_json> cmd_save_subs_edit(const Call& call) {
    std::string video = ZN_TRY(arg_text(call, "video"));
    std::string data = ZN_TRY(arg_text(call, "data"));
    fs::path dir = subs_dir_of(video);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(AppError::Io(ec));
    // Through a temporary file and a rename: a crash mid-write keeps the last good edit.
    ZN_CHECK(zn::fs::write_replace(dir / pipeline::SUBS_EDITED_FILE, data, std::nullopt));
    return nullptr;
}

Result<nlohmann::ordered_json> cmd_load_subs_edit(const Call& call) {
    std::string video = ZN_TRY(arg_text(call, "video"));
    return text_or_null(subs_dir_of(video) / pipeline::SUBS_EDITED_FILE);
}

Result<nlohmann::ordered_json> cmd_load_new_times(const Call& call) {
    std::string video = ZN_TRY(arg_text(call, "video"));
    std::string mode = ZN_TRY(arg_text(call, "mode"));
    // The mode becomes part of a file name: only the three voice modes name a file.
    const auto& modes = json::EnumDesc<VoiceMode>::names;
    if (std::none_of(modes.begin(), modes.end(), [&](const char* m) { return mode == m; })) return nullptr;
    return text_or_null(subs_dir_of(video) / pipeline::new_times_name(mode));
}

}  // namespace zn::commands
