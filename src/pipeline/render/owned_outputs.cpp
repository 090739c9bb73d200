/*
 * Places a finished file at its target only when the target is absent or still holds exactly what
 * this program wrote there. A record file in the work folder maps file names to the MD5 of the
 * written content. place_output locks that record, checks ownership, copies through a partial
 * sibling and a rename, then stores the new digest.
 */
#include "pipeline/render/owned_outputs.hpp"

#include <nlohmann/json.hpp>

#include "fs/file_lock.hpp"
#include "fs/state_file.hpp"
#include "json/json_document.hpp"
#include "json/json_write.hpp"
#include "logging/log.hpp"
#include "pipeline/work/work_folder.hpp"
#include "text/utf8.hpp"
#include "tts/audio_file.hpp"

namespace zn::pipeline {

namespace {

constexpr std::string_view kRecordFile = "written_files.json";

// File name -> digest of what this program wrote there; empty when unreadable.
nlohmann::json load_record(const fs::path& file) {
    auto text = zn::fs::read_text(file);
    // A missing file, bad JSON or a non-object all give an empty record.
    if (!text) return nlohmann::json::object();
    auto doc = json::read_json(*text);
    return doc && doc->is_object() ? *doc : nlohmann::json::object();
}

bool ours(const fs::path& target, const nlohmann::json& record) {
    std::error_code ec;
    auto status = fs::symlink_status(target, ec);
    if (ec || status.type() == fs::file_type::not_found) return true;  // nothing there to lose
    // Symlinks, folders and any other non-regular entry are never replaced.
    if (status.type() != fs::file_type::regular) return false;
    auto it = record.find(text::path_to_text(target.filename()));
    // Keyed by file name alone, so targets share one namespace per work folder.
    if (it == record.end() || !it->is_string()) return false;
    auto digest = file_md5(target);
    // A changed digest means the file was edited after writing, so it is kept.
    return digest && *digest == it->get<std::string>();
}

}  // namespace

Result<Placed> place_output(const fs::path& made, const fs::path& target, const fs::path& work_dir) {
    const fs::path record_file = work_dir / kRecordFile;
    std::error_code ec;
    fs::create_directories(work_dir, ec);
    // One placing at a time per work folder (across processes): the record read
    // here is the one written back, with every other placing's entry in it.
    auto lock = ZN_TRY(zn::fs::FileLock::acquire(record_file));
    nlohmann::json record = load_record(record_file);
    if (!ours(target, record)) {
        logging::warn("zentrik_lib::pipeline", "已有同名文件且不是本程序写入的，保留原文件不覆盖",
                      {{"path", text::path_to_text(target)}});
        return Placed::KeptUsersFile;
    }
    auto digest = file_md5(made);
    // The source is hashed before the target is touched.
    if (!digest) return fail(AppError::Io("无法读取 " + text::path_to_text(made)));
    const fs::path partial = tts::partial_sibling(target);
    // Copying to a partial sibling and then renaming means the target is never left half-written.
    fs::copy_file(made, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(partial, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return fail(AppError::Io(ec));
    }
    record[text::path_to_text(target.filename())] = *digest;
    // The record is written after the file. If this write fails, the file is already placed but
    // the call reports failure.
    ZN_CHECK(zn::fs::write_replace(record_file, json::dump(record), std::nullopt));
    return Placed::Written;
}

}  // namespace zn::pipeline
