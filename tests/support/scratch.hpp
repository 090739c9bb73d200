#pragma once
// The test's own scratch folder (inside the fresh TMPDIR of this test process).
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

inline void write_file(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace zn::test
