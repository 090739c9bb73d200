// Every test program starts here: each test runs in its own process (CTest),
// with HOME and TMPDIR in a fresh folder and no XDG variables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "process/child.hpp"

int main(int argc, char** argv) {
    zn::process::ignore_sigpipe();
    std::string tmpl = (std::filesystem::temp_directory_path() / "zntk-test-XXXXXX").string();
    char* dir = ::mkdtemp(tmpl.data());
    if (!dir) return 2;
    std::filesystem::path root(dir);
    std::filesystem::create_directories(root / "home");
    std::filesystem::create_directories(root / "tmp");
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    for (const char* v : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                          "ZNTK_LOG", "ZNTK_PYTHON"})
        ::unsetenv(v);
    // Log lines go to standard error so tests can read a clean standard output.
    spdlog::set_default_logger(spdlog::stderr_logger_st("test"));
    spdlog::set_level(spdlog::level::debug);
    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}
