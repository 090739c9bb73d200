#pragma once
// The test's own scratch folder (inside the fresh TMPDIR of this test process),
// its fresh HOME and the program's data folder there.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zn::test {

inline std::filesystem::path scratch_dir() {
    const char* t = std::getenv("TMPDIR");
    return std::filesystem::path(t ? t : "/tmp");
}

inline std::filesystem::path home_dir() { return std::filesystem::path(std::getenv("HOME")); }

inline std::filesystem::path data_folder() { return home_dir() / ".local/share/Zentrik"; }

inline void write_file(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// Writes `content` to `p` and makes it executable (a stand-in program).
inline std::filesystem::path write_executable(const std::filesystem::path& p, const std::string& content) {
    write_file(p, content);
    ::chmod(p.c_str(), 0755);
    return p;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace zn::test
