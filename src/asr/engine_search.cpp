/*
 * Searches for a local recognition engine in a fixed order and reports which kind it found. A
 * configured path is tried first as a Python interpreter, then as a plain executable. Next comes
 * the packaged executable under the data folder. Last, candidate interpreters are run in turn
 * until one imports faster_whisper. Candidates come from the environment variable, PATH, the given
 * program folders and per-user pyenv and conda locations.
 */
#include "asr/engine_search.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "config_store/folders.hpp"
#include "config_store/tool_path.hpp"
#include "ffmpeg/discovery.hpp"
#include "platform/folders.hpp"
#include "process/child.hpp"
#include "text/utf8.hpp"

namespace zn::asr {

namespace fs = std::filesystem;

namespace {

bool is_regular_file(const std::string& path) {
    struct stat st{};
    // stat follows symbolic links, so a link to a regular file counts as one.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ZNTK_PYTHON when it is valid text and not blank; taken untrimmed.
std::optional<std::string> env_python() {
    const char* v = std::getenv("ZNTK_PYTHON");
    if (!v) return std::nullopt;
    std::string s(v);
    if (!text::is_valid_utf8(s) || zn::text::trim_unicode_ws(s).empty()) return std::nullopt;
    return s;
}

}  // namespace

bool probe_faster_whisper(const std::string& interpreter) {
    // Each probe starts a full interpreter, so a search may run many processes before it finds
    // one.
    auto r = process::run_capture({interpreter, "-c", "import faster_whisper; print('PYWOK')"});
    if (!r) return false;
    return r->out.find("PYWOK") != std::string::npos;
}

void collect_env_pythons(const fs::path& folder, std::vector<std::string>& candidates) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    // An error while stepping through the listing ends the scan but keeps the entries already
    // added; an is_directory error only skips that entry.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        std::error_code sec;
        if (fs::is_directory(it->path(), sec))  // follows symbolic links
            candidates.push_back((it->path() / "bin/python3").string());
    }
}

std::vector<std::string> python_candidates() { return python_candidates(ffmpeg::default_tool_dirs()); }

std::vector<std::string> python_candidates(const std::vector<fs::path>& program_dirs) {
    std::vector<std::string> c;
    if (auto p = env_python()) c.push_back(*p);
    for (const char* name : {"python3", "python"})
        if (auto p = process::find_in_path(name)) c.push_back(*p);
    // Program folders are added whether or not python3 exists there; a missing path simply fails
    // its probe later.
    for (const auto& dir : program_dirs) c.push_back((dir / "python3").string());
    if (auto home = platform::home_dir()) {
        c.push_back((*home / ".pyenv/shims/python3").string());
        collect_env_pythons(*home / ".pyenv/versions", c);
        for (const char* conda : {"miniconda3", "anaconda3", "miniforge3"}) {
            c.push_back((*home / conda / "bin/python3").string());
            collect_env_pythons(*home / conda / "envs", c);
        }
        collect_env_pythons(*home / ".conda/envs", c);
    }
    return c;
}

WhisperEngine locate_whisper_engine() { return locate_whisper_engine(ffmpeg::default_tool_dirs()); }

WhisperEngine locate_whisper_engine(const std::vector<fs::path>& program_dirs) {
    using K = WhisperEngine::Kind;
    if (auto configured = configured_tool_path("whisper")) {
        if (probe_faster_whisper(*configured)) return {K::Python, *configured};
        // A configured path that cannot import faster_whisper but is a regular file is taken as an
        // engine executable instead.
        if (is_regular_file(*configured)) return {K::Frozen, *configured};
    }
    if (auto data = data_dir()) {
        auto packaged = (*data / "bin" / "whisper_sidecar").string();
        if (is_regular_file(packaged)) return {K::Frozen, packaged};
    }
    for (const auto& candidate : python_candidates(program_dirs))
        if (probe_faster_whisper(candidate)) return {K::Python, candidate};
    // Nothing found: the default Missing kind with an empty path.
    return {};
}

}  // namespace zn::asr
