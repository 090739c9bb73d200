/*
 * Checks how the local recognition engine is found. A probe decides whether an interpreter passes,
 * candidate interpreters come in a fixed order, and the search prefers the configured engine
 * before it falls back to those candidates. Each test first sets PATH to one empty folder, so only
 * the scripts and folders it writes can be found by name.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "asr/engine_search.hpp"
#include "asr_fixture.hpp"

using namespace zn::asr;
using namespace zn::test;
namespace fs = std::filesystem;
using Kind = WhisperEngine::Kind;

namespace {

// The probe passes on the PYWOK marker even though the script exits with 1, so a candidate is
// judged by what it prints and not by its exit status.
const std::string kAccepts = "#!/bin/sh\necho PYWOK\nexit 1\n";  // accepted despite the failing exit
const std::string kRejects = "#!/bin/sh\necho nope\n";

// PATH of one empty folder, so the machine's own interpreters are not found by name.
fs::path isolate_path() {
    fs::path bin = scratch_dir() / "emptybin";
    fs::create_directories(bin);
    ::setenv("PATH", bin.c_str(), 1);
    ::unsetenv("PYTHONPATH");
    return bin;
}

}  // namespace

TEST(EngineSearch, ProbeLooksOnlyForTheMarker) {
    EXPECT_TRUE(probe_faster_whisper(write_executable(scratch_dir() / "a", kAccepts)));
    EXPECT_FALSE(probe_faster_whisper(write_executable(scratch_dir() / "b", kRejects)));
    EXPECT_FALSE(probe_faster_whisper((scratch_dir() / "missing").string()));
}

TEST(EngineSearch, CandidateOrder) {
    fs::path bin = isolate_path();
    write_executable(bin / "python3", kRejects);
    write_executable(bin / "python", kRejects);
    fs::path home = home_dir();
    for (const char* d : {".pyenv/versions/3.11", "miniconda3/envs/ml", "anaconda3/envs/x", ".conda/envs/c"})
        fs::create_directories(home / d);
    // A plain file under envs gives no candidate, while the symlink below it does, because it
    // leads to a folder.
    write_file(home / "miniforge3/envs/not-a-folder", "");
    fs::create_directories(scratch_dir() / "target");
    fs::create_directory_symlink(scratch_dir() / "target", home / "miniforge3/envs/linked");
    ::setenv("ZNTK_PYTHON", " /opt/py3 ", 1);

    std::string h = home.string();
    // ZNTK_PYTHON is kept with its spaces. The fixed system paths are listed even though nothing
    // creates them here, and each env folder made above adds its bin/python3.
    std::vector<std::string> want = {
        " /opt/py3 ",
        (bin / "python3").string(),
        (bin / "python").string(),
        "/opt/homebrew/bin/python3",
        "/usr/local/bin/python3",
        "/usr/bin/python3",
        "/opt/local/bin/python3",
        h + "/.pyenv/shims/python3",
        h + "/.pyenv/versions/3.11/bin/python3",
        h + "/miniconda3/bin/python3",
        h + "/miniconda3/envs/ml/bin/python3",
        h + "/anaconda3/bin/python3",
        h + "/anaconda3/envs/x/bin/python3",
        h + "/miniforge3/bin/python3",
        h + "/miniforge3/envs/linked/bin/python3",
        h + "/.conda/envs/c/bin/python3",
    };
    EXPECT_EQ(python_candidates(), want);
}

TEST(EngineSearch, ZntkPythonIgnoredWhenBlankOrNotText) {
    isolate_path();
    // Empty, blank-only and not-valid-UTF-8 values are each dropped, so the list starts at the
    // first fixed system path.
    for (const char* v : {"", "  \t", "/opt/\xff/python3"}) {
        ::setenv("ZNTK_PYTHON", v, 1);
        EXPECT_EQ(python_candidates().front(), "/opt/homebrew/bin/python3") << v;
    }
}

TEST(EngineSearch, ConfiguredEngineComesFirst) {
    isolate_path();
    fs::path packaged = write_executable(data_folder() / "bin/whisper_sidecar", kRejects);
    fs::path interp = write_executable(scratch_dir() / "interp", kAccepts);
    fs::path frozen = write_executable(scratch_dir() / "frozen", kRejects);
    fs::create_directories(scratch_dir() / "folder");

    // A configured file that passes the probe is taken as Python, and one that fails it as frozen.
    // A configured folder falls back to the packaged bin/whisper_sidecar in the data folder.
    configure_whisper(interp.string());
    EXPECT_EQ(locate_whisper_engine(), (WhisperEngine{Kind::Python, interp.string()}));
    configure_whisper(frozen.string());
    EXPECT_EQ(locate_whisper_engine(), (WhisperEngine{Kind::Frozen, frozen.string()}));
    configure_whisper((scratch_dir() / "folder").string());
    EXPECT_EQ(locate_whisper_engine(), (WhisperEngine{Kind::Frozen, packaged.string()}));
}

TEST(EngineSearch, FallsBackToInterpreters) {
    isolate_path();
    fs::path interp = write_executable(scratch_dir() / "interp", kAccepts);
    ::setenv("ZNTK_PYTHON", interp.c_str(), 1);
    EXPECT_EQ(locate_whisper_engine(), (WhisperEngine{Kind::Python, interp.string()}));

    // The machine's own python3 counts once it can import the package.
    ::unsetenv("ZNTK_PYTHON");
    ::setenv("PYTHONPATH", fake_whisper_package().c_str(), 1);
    // /usr/bin/python3 passes only because PYTHONPATH now reaches the fake package, so the test
    // machine must have that interpreter.
    EXPECT_EQ(locate_whisper_engine(), (WhisperEngine{Kind::Python, "/usr/bin/python3"}));

    ::unsetenv("PYTHONPATH");
    // When nothing passes, the result is a default-constructed WhisperEngine.
    EXPECT_EQ(locate_whisper_engine(), WhisperEngine{});
}
