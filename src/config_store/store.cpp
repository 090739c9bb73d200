#include "config_store/store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "config_store/config_json.hpp"
#include "config_store/folders.hpp"
#include "fs/file_lock.hpp"
#include "fs/state_file.hpp"
#include "logging/log.hpp"
#include "text/utf8.hpp"

namespace zn {

namespace {

constexpr const char* log_target = "zentrik_lib::config_store";

// Recursive: registering a voice holds it around an update and, failing that, a save.
std::recursive_mutex& store_mutex() {
    static std::recursive_mutex m;
    return m;
}

std::filesystem::path sibling(const std::filesystem::path& p, const char* suffix) {
    auto s = p;
    s += suffix;
    return s;
}

Result<AppConfig> read_config_file(const std::filesystem::path& p) {
    auto text = ZN_TRY(fs::read_text(p));
    auto cfg = parse_app_config(text);
    // The reader's message travels as an I/O failure of this file.
    if (!cfg) return fail(AppError::Io(cfg.error().text()));
    return cfg;
}

// keep_backup: after a recovery the backup is the only good copy; the damaged
// file must not be copied over it. The caller holds the file's lock.
Status save_locked(const std::filesystem::path& path, const AppConfig& cfg, bool keep_backup) {
    std::string text = app_config_to_pretty_json(cfg);
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) {
        auto current = fs::read_bytes(path);
        if (current && *current == text) return {};
        if (current && !keep_backup) (void)fs::write_replace(sibling(path, ".bak"), *current, 0600);
    }
    return fs::write_replace_through(path, sibling(path, ".tmp"), text, 0600);
}

using Saver = std::function<Status(const AppConfig&, bool keep_backup)>;

// Decides between the file, its defaults and its backup; the caller holds the file's lock.
Result<AppConfig> load_with(const std::filesystem::path& path, const Saver& save) {
    struct stat st{};
    // Only a file that does not exist is missing; any other failure goes to the backup path.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        AppConfig cfg = default_app_config();
        ZN_CHECK(save(cfg, false));
        return cfg;
    }
    auto cfg = read_config_file(path);
    if (cfg) return cfg;
    std::string first = app_error_text(cfg.error());
    logging::warn(log_target, "app-config.json 解析失败，尝试 .bak 备份",
                  {{"path", text::path_to_text(path)}, {"error", first}});

    auto backup = read_config_file(sibling(path, ".bak"));
    if (backup) {
        logging::warn(log_target, "从 .bak 恢复了配置");
        (void)save(*backup, true);
        return backup;
    }
    return fail(AppError::Config(fmt::format("解析 {} 失败，且没有可用的 .bak 备份：{}", text::path_to_text(path), first)));
}

// The file's lock, taken for a load that may write and for every change.
// Where the folder cannot be made or the lock file opened, no save would work
// either: saves answer that failure, and a load still answers what it reads.
struct LockedFile {
    std::filesystem::path path;
    std::optional<fs::FileLock> lock;
    Status ready;

    explicit LockedFile(std::filesystem::path p) : path(std::move(p)), ready(ensure_dirs()) {
        if (!ready) return;
        if (auto taken = fs::FileLock::acquire(path)) lock.emplace(std::move(*taken));
        else ready = fail(taken.error());
    }
    Saver saver() {
        return [this](const AppConfig& c, bool keep_backup) { return ready ? save_locked(path, c, keep_backup) : ready; };
    }
};

}  // namespace

// Saves take the process's own lock, then the file's, which keeps saves of
// other processes (the window and a headless run) off the one temporary file.
Status save_app_config(const AppConfig& cfg) {
    std::lock_guard lock(store_mutex());
    LockedFile file(ZN_TRY(config_path()));
    return file.saver()(cfg, false);
}

Result<AppConfig> load_app_config() {
    std::lock_guard lock(store_mutex());
    auto path = ZN_TRY(config_path());
    // A whole file needs no lock to be read. Whether the defaults or the backup
    // are written is decided under the lock, on the file as it is then: another
    // process may have saved in between.
    if (auto cfg = read_config_file(path)) return cfg;
    LockedFile file(path);
    return load_with(path, file.saver());
}

Result<ConfigUpdate> update_app_config(const std::function<void(AppConfig&)>& change) {
    std::lock_guard lock(store_mutex());
    auto path = ZN_TRY(config_path());
    LockedFile file(path);
    auto save = file.saver();
    AppConfig cfg = ZN_TRY(load_with(path, save));
    change(cfg);
    Status saved = save(cfg, false);
    return ConfigUpdate{std::move(cfg), std::move(saved)};
}

Status upsert_custom_voice(AppConfig& cfg, const std::string& id, const std::string& name, VoiceSource source) {
    auto put = [&](AppConfig& c) {
        auto& list = c.voices.custom_voices;
        auto it = std::find_if(list.begin(), list.end(), [&](const Voice& v) { return v.id == id; });
        if (it != list.end()) it->name = name;
        else list.push_back(Voice{id, name, source, false, std::nullopt});
    };
    std::lock_guard lock(store_mutex());
    if (auto u = update_app_config(put)) {
        cfg = std::move(u->config);
        return u->saved;
    }
    put(cfg);
    return save_app_config(cfg);
}

}  // namespace zn
