// The model load at start-up of the windowed application.
#include <gtest/gtest.h>

#include "app/preload.hpp"
#include "asr/sidecar.hpp"
#include "asr_fixture.hpp"

using namespace zn;
using namespace zn::test;
namespace fs = std::filesystem;

// Empty PATH, so no interpreter is found: the start-up preload logs nothing and leaves the sidecar
// slot empty.
TEST(PreloadOnStart, NoEngineIsSilent) {
    fs::path bin = scratch_dir() / "emptybin";
    fs::create_directories(bin);
    ::setenv("PATH", bin.c_str(), 1);
    LogCapture logs;
    app::preload_whisper_on_start();
    EXPECT_EQ(logs.text(), "");
    EXPECT_FALSE(asr::sidecar_slot().engine);
}

TEST(PreloadOnStart, FailedLoadIsOneWarning) {
    write_file(scratch_dir() / "not-executable", "x");
    // A configured file without execute permission is still chosen, so spawning fails and is
    // logged as exactly one warning with the errno text.
    configure_whisper((scratch_dir() / "not-executable").string());
    LogCapture logs;
    app::preload_whisper_on_start();
    EXPECT_EQ(logs.count("warning"), 1u);
    EXPECT_EQ(logs.count("whisper 预载失败（首次处理时再加载） error=asr: 启动 whisper sidecar 失败: Permission denied"),
              1u);
}

TEST(PreloadOnStart, LoadsTheConfiguredModel) {
    fs::path log = scratch_dir() / "requests.log";
    write_executable(scratch_dir() / "engine.py", "#!/usr/bin/python3\nimport sys\nfor line in sys.stdin:\n"
                                                  "    open('" + log.string() + "', 'a').write(line)\n"
                                                  "    print('{\"ok\": true}', flush=True)\n");
    auto cfg = nlohmann::json::parse(read_file(fs::path(ZNTK_TEST_DATA_DIR) / "default-app-config.json"));
    cfg["tools"]["whisper"] = (scratch_dir() / "engine.py").string();
    cfg["whisper"]["model_size"] = "medium";
    write_file(data_folder() / "app-config.json", cfg.dump());
    LogCapture logs;
    app::preload_whisper_on_start();
    EXPECT_EQ(read_file(log), "{\"cmd\":\"load\",\"model\":\"medium\"}\n");
    EXPECT_EQ(logs.count("warning"), 0u) << logs.text();
    // Stopped so the engine does not outlive the test.
    asr::stop_sidecar();
}
