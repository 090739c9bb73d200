#pragma once
// The configuration lives only in "app-config.json": every user loads a fresh
// whole record and saves it back whole. No cache.
#include <string>

#include "config_store/app_config.hpp"
#include "error.hpp"

namespace zn {

// The record of the file; a missing file is created with the defaults; a
// damaged one is replaced from "app-config.json.bak" when that parses.
Result<AppConfig> load_app_config();

// Writes the pretty text atomically (owner-only), keeping the previous file as
// the backup; does nothing when the file already holds exactly this text.
// Saves within the process are serialized.
Status save_app_config(const AppConfig& cfg);

// Renames the custom voice with this id, or appends a new one, then saves.
// A failed save leaves the change in `cfg` only and is answered (callers may ignore it).
Status upsert_custom_voice(AppConfig& cfg, const std::string& id, const std::string& name, VoiceSource source);

}  // namespace zn
