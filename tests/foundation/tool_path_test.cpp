#include <gtest/gtest.h>

#include "config_store/folders.hpp"
#include "config_store/tool_path.hpp"
#include "support/scratch.hpp"

using namespace zn;

TEST(ToolPath, ReadsTrimmedTextAndIgnoresEverythingElse) {
    struct Case { const char* file; std::optional<std::string> ffmpeg; };
    const Case cases[] = {
        {R"({"tools":{"ffmpeg":"  /opt/my ffmpeg\t"}})", "/opt/my ffmpeg"},
        {R"({"tools":{"ffmpeg":"   "}})", std::nullopt},
        {R"({"tools":{"ffmpeg":null}})", std::nullopt},
        {R"({"tools":{"ffmpeg":3}})", std::nullopt},
        {R"({"tools":{}})", std::nullopt},
        {R"({"tools":"x"})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"version":"not a number","tools":{"ffmpeg":"/x"}})", "/x"},
        {R"({not json)", std::nullopt},
        {"\xEF\xBB\xBF{\"tools\":{\"ffmpeg\":\"/x\"}}", std::nullopt},  // a byte-order mark is not JSON
    };
    for (const auto& c : cases) {
        test::write_file(config_path().value(), c.file);
        EXPECT_EQ(configured_tool_path("ffmpeg"), c.ffmpeg) << c.file;
    }
    std::filesystem::remove(config_path().value());
    EXPECT_EQ(configured_tool_path("ffmpeg"), std::nullopt);
    std::filesystem::create_directories(config_path().value());  // a folder where the file should be
    EXPECT_EQ(configured_tool_path("ffmpeg"), std::nullopt);
}
