/*
 * Provider API keys are kept as one JSON object of string values and looked up in the environment
 * before that file. Each change goes through change_secrets, which takes the file lock, reloads
 * the map, applies the edit and rewrites the whole file with mode 0600. Reads take no lock.
 */
#include "config_store/api_keys.hpp"

#include <cstdlib>
#include <functional>

#include <nlohmann/json.hpp>

#include "config_store/folders.hpp"
#include "fs/file_lock.hpp"
#include "fs/state_file.hpp"
#include "json/json_document.hpp"
#include "json/json_write.hpp"
#include "text/utf8.hpp"

namespace zn {

namespace {

// Example: provider "x" is stored under "apikey-x".
std::string entry_name(std::string_view provider) { return "apikey-" + std::string(provider); }

// The file's path with its folder made, and the file's lock held: other
// writers, of this process or another, wait, so none undoes another's change.
struct LockedSecrets {
    std::filesystem::path path;
    fs::FileLock lock;
};

Result<LockedSecrets> lock_secrets() {
    auto path = ZN_TRY(secrets_path());
    std::error_code ec;
    // The folder must exist before the lock file beside the secrets file can be created.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail(AppError::Io(ec));
    auto lock = ZN_TRY(fs::FileLock::acquire(path));
    return LockedSecrets{std::move(path), std::move(lock)};
}

Status write_secrets(const std::filesystem::path& path, const SecretsMap& secrets) {
    nlohmann::json obj = nlohmann::json::object();
    // Each value goes into a fresh JSON object, so keys missing from the map vanish from the file
    // rather than being kept from an earlier version.
    for (const auto& [name, key] : secrets) obj[name] = key;
    return fs::write_replace(path, json::dump_pretty(obj), 0600);
}

Status change_secrets(const std::function<void(SecretsMap&)>& change) {
    auto locked = ZN_TRY(lock_secrets());
    // Loading only after the lock is held means the edit starts from the latest saved map, not
    // from one read before another writer finished.
    auto secrets = load_secrets();
    change(secrets);
    return write_secrets(locked.path, secrets);
}

}  // namespace

Result<std::filesystem::path> secrets_path() { return ZN_TRY(data_dir()) / "secrets.json"; }

SecretsMap load_secrets() {
    auto path = secrets_path();
    if (!path) return {};
    auto text = fs::read_text(*path);
    if (!text) return {};
    auto doc = json::read_json(*text);
    if (!doc || !doc->is_object()) return {};
    SecretsMap out;
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        // A single non-string value rejects the whole file, not just that entry.
        if (!it.value().is_string()) return {};
        out[it.key()] = it.value().get<std::string>();
    }
    return out;
}

Status save_secrets(const SecretsMap& secrets) {
    auto locked = ZN_TRY(lock_secrets());
    return write_secrets(locked.path, secrets);
}

std::optional<std::string_view> api_key_env_var(std::string_view provider) {
    static constexpr std::pair<std::string_view, std::string_view> vars[] = {
        {"mimo", "MIMO_API_KEY"},       {"zhipu", "ZHIPU_API_KEY"},     {"aliyun", "ALIYUN_BAILIAN_API_KEY"},
        {"minimax", "MINIMAX_API_KEY"}, {"volcano", "VOLCANO_API_KEY"}, {"deepseek", "DEEPSEEK_API_KEY"},
        {"custom_llm", "CUSTOM_LLM_API_KEY"},
    };
    for (const auto& [id, var] : vars)
        if (id == provider) return var;
    return std::nullopt;
}

std::optional<std::string> lookup_api_key(std::string_view provider) {
    if (auto var = api_key_env_var(provider)) {
        const char* v = std::getenv(std::string(*var).c_str());
        if (v) {
            std::string value(v);
            // The environment wins only when its value is already valid UTF-8 and not all
            // whitespace. Otherwise the stored entry is tried. A winning value is returned
            // untrimmed, so "  k " stays "  k ".
            if (text::to_valid_utf8(value) == value && !text::trim_unicode_ws(value).empty()) return value;
        }
    }
    auto secrets = load_secrets();
    auto it = secrets.find(entry_name(provider));
    if (it == secrets.end()) return std::nullopt;
    return it->second;
}

Status store_api_key(std::string_view provider, const std::string& key) {
    return change_secrets([&](SecretsMap& secrets) { secrets[entry_name(provider)] = key; });
}

Status remove_api_key(std::string_view provider) {
    return change_secrets([&](SecretsMap& secrets) { secrets.erase(entry_name(provider)); });
}

}  // namespace zn
