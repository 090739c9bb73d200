#pragma once
// API keys: looked up in the environment first, then in "secrets.json" in the
// data folder (owner-only). No cache: every lookup reads afresh. Keys are never logged.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace zn {

// Entry name -> key text; entries of a provider are named "apikey-<id>".
using SecretsMap = std::map<std::string, std::string>;

Result<std::filesystem::path> secrets_path();
// A missing, unreadable or malformed file reads as an empty map.
SecretsMap load_secrets();
// Replaces the whole file (pretty, names in byte order, mode 0600).
Status save_secrets(const SecretsMap& secrets);

// The environment variable of a provider id, or none for ids kept only in the file.
std::optional<std::string_view> api_key_env_var(std::string_view provider);
// The environment's value when set, UTF-8 and not blank (returned unchanged); else the stored entry.
std::optional<std::string> lookup_api_key(std::string_view provider);

// Load, change and save under one lock (the process's and the file's,
// "secrets.json.lock"), so concurrent changes, of one process or several, are not lost.
Status store_api_key(std::string_view provider, const std::string& key);
Status remove_api_key(std::string_view provider);

}  // namespace zn
