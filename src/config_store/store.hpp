#pragma once
// The configuration lives only in "app-config.json": every user loads a fresh
// whole record and saves it back whole. No cache. Loads, saves and every
// load-change-save of update_app_config take one process-wide lock, and saves,
// updates and a load that writes also the file's lock ("app-config.json.lock"),
// so two changes made at the same moment, in one process or two, never undo
// each other and never share the temporary file "app-config.json.tmp".
#include <functional>
#include <string>

#include "config_store/app_config.hpp"
#include "core/error.hpp"

namespace zn {

// The record of the file; a missing file is created with the defaults; a
// damaged one is replaced from "app-config.json.bak" when that parses. Both
// are decided under the file's lock, so a save of another process is kept.
Result<AppConfig> load_app_config();

// Writes the pretty text atomically (owner-only), keeping the previous file as
// the backup; does nothing when the file already holds exactly this text.
// Saves are serialized, across processes too.
Status save_app_config(const AppConfig& cfg);

// A change made through update_app_config: the record as changed, and the
// outcome of saving it.
struct ConfigUpdate {
    AppConfig config;
    Status saved;
};

// Loads the record, applies `change` and saves it, all under the store's locks.
// Fails (changing nothing) only when the file cannot be loaded.
Result<ConfigUpdate> update_app_config(const std::function<void(AppConfig&)>& change);

// Renames the custom voice with this id, or appends a new one, and saves.
// The change is made to the file's current record under the store's lock (to
// `cfg` itself when the file cannot be loaded); `cfg` becomes the record as
// saved. A failed save leaves the change in `cfg` only and is answered
// (callers may ignore it).
Status upsert_custom_voice(AppConfig& cfg, const std::string& id, const std::string& name, VoiceSource source);

}  // namespace zn
