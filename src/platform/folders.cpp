/*
 * Finds the user's home folder and the XDG data and state bases. An environment variable wins when
 * it holds a usable value; otherwise a default under the home folder is used, and when there is no
 * home folder the result is none.
 */
#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zn::platform {

namespace {

std::optional<std::filesystem::path> env_path(const char* name) {
    const char* v = std::getenv(name);
    // Only absolute values count. An empty or relative value such as "data" is ignored, so the
    // default under the home folder applies.
    if (v && *v && v[0] == '/') return std::filesystem::path(v);
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
    const char* h = std::getenv("HOME");
    if (h && *h) return std::filesystem::path(h);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf can return -1 when there is no fixed limit; the fixed size is then used for the
    // buffer.
    std::string buf(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd pw{};
    passwd* res = nullptr;
    // Success requires a zero return, a found entry (res not null) and a non-empty home field.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir && *res->pw_dir)
        return std::filesystem::path(res->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> user_data_base() {
    if (auto p = env_path("XDG_DATA_HOME")) return p;
    if (auto h = home_dir()) return *h / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> user_log_base() {
    if (auto p = env_path("XDG_STATE_HOME")) return p;
    if (auto h = home_dir()) return *h / ".local" / "state";
    return std::nullopt;
}

}  // namespace zn::platform
