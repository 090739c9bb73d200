/*
 * Finds a faster-whisper model already fetched into a local model hub cache. It builds the
 * candidate cache roots from two environment variables and the home folder, then scans each root's
 * snapshot folders for one holding model.bin.
 */
#include "setup/hub_cache.hpp"

#include <cstdlib>

#include "platform/folders.hpp"
#include "text/utf8.hpp"

namespace zn::setup {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> text_env(const char* name) {
    const char* v = std::getenv(name);
    // An unset variable, or one that is not valid UTF-8, is treated as absent; an empty string
    // still counts as set.
    if (!v || !text::is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

}  // namespace

std::vector<fs::path> hub_cache_roots() {
    std::vector<fs::path> roots;
    if (auto home = text_env("HF_HOME")) roots.push_back(fs::path(*home) / "hub");
    if (auto cache = text_env("HF_HUB_CACHE")) roots.emplace_back(*cache);
    if (auto home = platform::home_dir()) roots.push_back(*home / ".cache/huggingface/hub");
    return roots;
}

std::optional<std::string> find_hub_model(std::string_view model_size) {
    const std::string repo = "models--Systran--faster-whisper-" + std::string(model_size);
    for (const auto& root : hub_cache_roots()) {
        std::error_code ec;
        fs::directory_iterator it(root / repo / "snapshots", ec);
        // A missing or unreadable snapshots folder moves on to the next root; an error while
        // listing stops only the current root.
        if (ec) continue;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            std::error_code sec;
            if (fs::exists(it->path() / "model.bin", sec))  // any kind of entry, links followed
                return "HuggingFace 缓存：" + text::path_to_text(it->path());
        }
    }
    return std::nullopt;
}

}  // namespace zn::setup
