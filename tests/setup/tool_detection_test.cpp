// Tool detection on a machine the test builds itself: its own program folder,
// data folder, configuration and model-hub caches.
#include "setup/tool_detection.hpp"

#include <gtest/gtest.h>

#include "config_store/folders.hpp"
#include "json/json_write.hpp"
#include "setup/hub_cache.hpp"
#include "setup_fixture.hpp"

using zn::config_path;
using zn::models_dir;
namespace setup = zn::setup;
namespace ffmpeg = zn::ffmpeg;
namespace json = zn::json;
using namespace zn::test;
using setup::EnvStatus;
using setup::ToolStatus;
namespace fs = std::filesystem;

namespace {

// A search limited to the one folder the test controls; PATH was already pointed at an empty
// folder.
ffmpeg::ToolSearch search_in(const fs::path& dir) { return ffmpeg::ToolSearch{{dir}}; }

// Replaces the whole configuration file with one holding only a "tools" object. value() throws if
// no configuration path can be found.
void configure(const std::string& tools_json) {
    write_file(config_path().value(), R"({"tools":)" + tools_json + "}");
}

}  // namespace

// With PATH empty and no files anywhere, detection gives the default EnvStatus. The JSON form
// writes null, not empty strings, for each path and kind.
TEST(DetectTools, NothingAnywhereAnswersNullsInTheJsonForm) {
    fs::path tools = isolated_tools();
    EnvStatus s = setup::detect_tools("large-v3", search_in(tools));
    EXPECT_EQ(s, EnvStatus{});
    EXPECT_EQ(json::dump(setup::env_status_json(s)),
              R"({"ffmpeg":{"found":false,"path":null,"kind":null},)"
              R"("whisper":{"found":false,"path":null,"kind":null},)"
              R"("model":{"found":false,"path":null,"kind":null}})");
}

// An ffmpeg on the search path is reported with its path but found stays false until an ffprobe
// exists as well.
TEST(DetectTools, FfmpegCountsOnlyWithFfprobe) {
    fs::path tools = isolated_tools();
    std::string ffmpeg = write_executable(tools / "ffmpeg", "#!/bin/sh\n").string();
    EXPECT_EQ(setup::detect_tools("large-v3", search_in(tools)).ffmpeg, (ToolStatus{false, ffmpeg, std::nullopt}));

    // The ffprobe lives in the data folder's bin, not the search folder, yet it still makes ffmpeg
    // count as found.
    write_executable(data_folder() / "bin/ffprobe", "#!/bin/sh\n");  // where setup puts it
    EXPECT_EQ(setup::detect_tools("large-v3", search_in(tools)).ffmpeg, (ToolStatus{true, ffmpeg, std::nullopt}));
}

// A python3 that prints the probe's marker is reported with kind "python". An executable
// whisper_sidecar in the data folder then replaces it with kind "frozen".
TEST(DetectTools, EngineKinds) {
    fs::path tools = isolated_tools();
    std::string python = write_executable(tools / "python3", kWhisperPython).string();
    auto with_json = setup::env_status_json(setup::detect_tools("large-v3", search_in(tools)));
    EXPECT_EQ(json::dump(with_json["whisper"]), R"({"found":true,"path":")" + python + R"(","kind":"python"})");

    std::string packaged = write_executable(data_folder() / "bin/whisper_sidecar", "#!/bin/sh\n").string();
    EXPECT_EQ(setup::detect_tools("large-v3", search_in(tools)).whisper, (ToolStatus{true, packaged, "frozen"}));
}

TEST(DetectTools, ModelFromConfigurationOrModelsFolder) {
    fs::path tools = isolated_tools();
    auto model = [&](const char* size) { return setup::detect_tools(size, search_in(tools)).model; };

    // A folder named model.bin does not count; a regular file does.
    fs::path medium = models_dir().value() / "medium";
    // A directory named model.bin does not make the medium folder count.
    fs::create_directories(medium / "model.bin");
    EXPECT_EQ(model("medium"), ToolStatus{});
    fs::path large = models_dir().value() / "large-v3";
    // A regular model.bin marks the large-v3 folder as found, and the reported path is the folder,
    // not the file.
    write_file(large / "model.bin", "m");
    EXPECT_EQ(model("large-v3"), (ToolStatus{true, large.string(), std::nullopt}));

    // A configured folder wins whether or not it holds a model; a file or nothing there is ignored.
    fs::path own = scratch_dir() / "my models";
    // The configured path has leading spaces and a trailing tab, which are trimmed. The folder
    // does not exist yet, so the models folder still answers.
    configure(R"({"whisper_model":"  )" + own.string() + R"(\t"})");
    EXPECT_EQ(model("large-v3"), (ToolStatus{true, large.string(), std::nullopt}));
    // A plain file at the configured path is ignored as well.
    write_file(own, "not a folder");
    EXPECT_EQ(model("large-v3"), (ToolStatus{true, large.string(), std::nullopt}));
    fs::remove(own);
    fs::create_directories(own);
    // Once it is a folder, the configured path wins even for "small", which has no model file
    // anywhere.
    EXPECT_EQ(model("small"), (ToolStatus{true, own.string(), std::nullopt}));
}

// Cache roots come in a fixed order: HF_HOME's hub subfolder, then HF_HUB_CACHE, then the home
// cache. Each snapshot holding model.bin is a candidate.
TEST(DetectTools, HubCacheRootsInOrder) {
    fs::path tools = isolated_tools();
    auto snapshots = [](const fs::path& root) { return root / "models--Systran--faster-whisper-small/snapshots"; };
    fs::path hf_home = scratch_dir() / "hf-home", hub_cache = scratch_dir() / "hub-cache";
    fs::path home_cache = home_dir() / ".cache/huggingface/hub";

    // isolated_tools unset both variables, so only the home cache is left.
    EXPECT_EQ(setup::hub_cache_roots(), std::vector<fs::path>{home_cache});
    ::setenv("HF_HOME", hf_home.c_str(), 1);
    ::setenv("HF_HUB_CACHE", hub_cache.c_str(), 1);
    EXPECT_EQ(setup::hub_cache_roots(), (std::vector<fs::path>{hf_home / "hub", hub_cache, home_cache}));
    ::setenv("HF_HOME", "/opt/\xff", 1);  // not text: left out
    EXPECT_EQ(setup::hub_cache_roots(), (std::vector<fs::path>{hub_cache, home_cache}));
    ::setenv("HF_HOME", hf_home.c_str(), 1);

    // Only snapshots holding model.bin count; the first root that has one wins.
    fs::create_directories(snapshots(hf_home / "hub") / "empty-snapshot");
    // The first root holds only an empty snapshot, so the hub_cache root's snapshot is the first
    // match.
    write_file(snapshots(hub_cache) / "abc/model.bin", "m");
    write_file(snapshots(home_cache) / "def/model.bin", "m");
    // The answer is not a bare path: it is a labelled text with the snapshot folder appended.
    const std::string want_cache = "HuggingFace 缓存：" + (snapshots(hub_cache) / "abc").string();
    EXPECT_EQ(setup::find_hub_model("small"), want_cache);
    EXPECT_EQ(setup::detect_tools("small", search_in(tools)).model, (ToolStatus{true, want_cache, std::nullopt}));

    // Now the first root has a model, and it takes over from the later roots.
    write_file(snapshots(hf_home / "hub") / "xyz/model.bin", "m");
    EXPECT_EQ(setup::find_hub_model("small"), "HuggingFace 缓存：" + (snapshots(hf_home / "hub") / "xyz").string());
    EXPECT_EQ(setup::find_hub_model("medium"), std::nullopt);

    // A model in the data folder comes before the hub's cache.
    write_file(models_dir().value() / "small/model.bin", "m");
    // A model in the data folder's models directory outranks every hub cache root.
    EXPECT_EQ(setup::detect_tools("small", search_in(tools)).model.path, (models_dir().value() / "small").string());
}
