// detect_env and set_tool_path through the dispatcher: what is stored, what
// is answered, what is refused.
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "config_store/folders.hpp"
#include "config_store/store.hpp"
#include "json/json_write.hpp"
#include "setup_fixture.hpp"
#include "support/fake_call.hpp"

using zn::config_path;
using zn::models_dir;
using zn::ToolPaths;
namespace commands = zn::commands;
using namespace zn::test;
using commands::Answer;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Reads the stored configuration. value() throws if loading fails, which would end the test.
ToolPaths stored_tools() { return zn::load_app_config().value().tools; }

}  // namespace

// Paths are stored trimmed. Each answer is the full detection status computed after the change,
// not an echo of the input.
TEST(SetToolPath, StoresTrimmedOrClearsAndAnswersTheFreshStatus) {
    isolated_tools();
    fs::path python = write_executable(scratch_dir() / "my python", kWhisperPython);
    // The leading space and trailing newline are cut before storing, and the stub passes the
    // python probe.
    auto a = call("set_tool_path", json{{"kind", "whisper"}, {"path", " " + python.string() + "\n"}});
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(stored_tools().whisper, python.string());
    EXPECT_EQ(zn::json::dump((*a)["whisper"]), R"({"found":true,"path":")" + python.string() + R"(","kind":"python"})");

    fs::path folder = scratch_dir() / "model folder";
    fs::create_directories(folder);
    // The ideographic space U+3000 counts as whitespace and is trimmed too.
    a = call("set_tool_path", json{{"kind", "whisper_model"}, {"path", "\u3000" + folder.string()}});
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(stored_tools().whisper_model, folder.string());
    EXPECT_EQ(zn::json::dump((*a)["model"]), R"({"found":true,"path":")" + folder.string() + R"(","kind":null})");

    // The ffmpeg path is stored as given; the answer is not checked here.
    ASSERT_TRUE(call("set_tool_path", json{{"kind", "ffmpeg"}, {"path", "/opt/ff/ffmpeg"}}));
    EXPECT_EQ(stored_tools().ffmpeg, "/opt/ff/ffmpeg");
    // Blanks, null and a missing path all return the entry to automatic detection.
    const json clears[] = {json{{"kind", "ffmpeg"}, {"path", " \t "}}, json{{"kind", "whisper"}, {"path", nullptr}},
                           json{{"kind", "whisper_model"}}};
    // All three forms must succeed. Afterwards every entry is empty, matching a default ToolPaths.
    for (const auto& args : clears) ASSERT_TRUE(call("set_tool_path", args)) << args.dump();
    EXPECT_EQ(stored_tools(), ToolPaths{});
}

// kind is matched exactly, so case and surrounding spaces are not forgiven. Missing keys and wrong
// types give argument errors that name the key and the command.
TEST(SetToolPath, RefusalsLeaveTheFileAsItWas) {
    const std::string before = R"({"tools":{"ffmpeg":"/keep"}})";
    write_file(config_path().value(), before);
    struct Case {
        json args;
        std::string error;
    };
    const Case cases[] = {
        {json{{"kind", "FFmpeg"}, {"path", "/x"}}, "未知依赖类型: FFmpeg"},
        {json{{"kind", " ffmpeg"}}, "未知依赖类型:  ffmpeg"},
        {json{{"path", "/x"}},
         "invalid args `kind` for command `set_tool_path`: command set_tool_path missing required key kind"},
        {json{{"kind", "ffmpeg"}, {"path", 5}},
         "invalid args `path` for command `set_tool_path`: invalid type: integer `5`, expected a string or null"},
    };
    for (const auto& c : cases) {
        auto a = call("set_tool_path", c.args);
        ASSERT_FALSE(a) << c.args.dump();
        EXPECT_EQ(a.error(), c.error);
        // After each refusal the file must hold exactly the bytes written at the start.
        EXPECT_EQ(read_file(config_path().value()), before);
    }
}

// detect_env takes the model size from the stored whisper settings rather than a default. A
// configuration that fails to parse turns into an error.
TEST(DetectEnv, UsesTheConfiguredModelSizeAndReportsAnUnreadableConfiguration) {
    isolated_tools();
    write_file(config_path().value(), R"({"whisper":{"model_size":"small","device":"auto","compute_type":"auto"}})");
    write_file(models_dir().value() / "small/model.bin", "m");
    auto a = call("detect_env", json::object());
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ((*a)["model"]["path"], (models_dir().value() / "small").string());

    write_file(config_path().value(), "{broken");
    auto broken = call("detect_env", json::object());
    ASSERT_FALSE(broken);
    // Only the prefix is checked; the rest of the message comes from the parser.
    EXPECT_TRUE(broken.error().starts_with("config: 解析 ")) << broken.error();
}
