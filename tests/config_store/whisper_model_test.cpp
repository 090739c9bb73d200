/*
 * Checks the order in which a Whisper model name is resolved. A configured tools.whisper_model
 * folder comes first, used only if it exists and read with its surrounding spaces trimmed. Next
 * comes a downloaded models_dir/<name> folder holding model.bin. Otherwise the bare name is
 * returned.
 */
#include <gtest/gtest.h>

#include "config_store/folders.hpp"
#include "config_store/whisper_model.hpp"
#include "support/scratch.hpp"

using namespace zn;
namespace fs = std::filesystem;

TEST(WhisperModel, ConfiguredFolderThenDownloadedModelThenName) {
    EXPECT_EQ(resolve_whisper_model("large-v3"), "large-v3");
    EXPECT_EQ(resolve_whisper_model(ModelSize::Small), "small");

    auto medium = models_dir().value() / "medium";
    fs::create_directories(medium);
    EXPECT_EQ(resolve_whisper_model("medium"), "medium");  // no model.bin yet
    test::write_file(medium / "model.bin", "x");
    EXPECT_EQ(resolve_whisper_model("medium"), medium.string());

    auto own = test::scratch_dir() / "my model";
    test::write_file(config_path().value(), R"({"tools":{"whisper_model":"  )" + own.string() + R"(  "}})");
    EXPECT_EQ(resolve_whisper_model("medium"), medium.string());  // configured folder does not exist
    fs::create_directories(own);
    EXPECT_EQ(resolve_whisper_model("medium"), own.string());
    // Once the configured folder exists, it is returned for any size asked.
    EXPECT_EQ(resolve_whisper_model("small"), own.string());
}
