// The preview hand-over and quitting, against a fake window host that records
// every window operation and event in one list, in order.
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "commands/window_host.hpp"
#include "support/recording_sink.hpp"

using namespace zn::commands;
using nlohmann::json;

namespace {

// The main window always exists, and the preview exists only while preview_exists is set. Each
// operation appends "op label" to log, and request_exit logs "exit code" and returns
// exit_accepted.
class FakeWindows : public WindowHost {
public:
    std::vector<std::string> log;
    bool preview_exists = true;
    bool exit_accepted = true;

    bool has_window(std::string_view label) override { return label == "main" || (label == "preview" && preview_exists); }
    void show(std::string_view l) override { note("show", l); }
    void hide(std::string_view l) override { note("hide", l); }
    void unminimize(std::string_view l) override { note("unminimize", l); }
    void maximize(std::string_view l) override { note("maximize", l); }
    void focus(std::string_view l) override { note("focus", l); }
    bool request_exit(int code) override {
        log.push_back("exit " + std::to_string(code));
        return exit_accepted;
    }

private:
    void note(const char* op, std::string_view label) { log.push_back(std::string(op) + " " + std::string(label)); }
};

class WindowCommands : public ::testing::Test {
protected:
    void SetUp() override {
        install_windowed_app(windows_);
        // Events are written into the same log as window operations, as the name plus the dumped
        // payload, so their order relative to each other can be checked.
        sink_.on_event = [this](const zn::test::RecordedEvent& e) { windows_.log.push_back(e.name + " " + e.payload.dump()); };
    }
    Answer call(const std::string& name, json args = json::object()) {
        return invoke_and_wait(name, std::move(args), sink_);
    }

    FakeWindows windows_;
    zn::test::RecordingSink sink_;
};

// kArgs holds a non-ASCII path, a nested array and a fractional start time, so the tests can check
// that the hand-over returns them unchanged.
const json kArgs = {{"videoPath", "/v/讲课.mp4"}, {"timeline", json::array({{{"kind", "gap"}}})}, {"startTime", 1.5}};

}  // namespace

// With nothing held the answer is null. A second open replaces the first arguments, a take returns
// them and clears them, and any JSON value, such as the number 7, is kept.
TEST_F(WindowCommands, HandOverIsTakenOnceAndReplacedByANewer) {
    EXPECT_EQ(call("take_preview_args"), Answer(nullptr));
    ASSERT_EQ(call("open_preview_window", {{"args", {{"old", true}}}}), Answer(nullptr));
    ASSERT_EQ(call("open_preview_window", {{"args", kArgs}}), Answer(nullptr));
    auto taken = call("take_preview_args");
    ASSERT_TRUE(taken);
    EXPECT_EQ(json(*taken), kArgs);
    EXPECT_EQ(call("take_preview_args"), Answer(nullptr));
    // Any shape is kept as it is.
    ASSERT_EQ(call("open_preview_window", {{"args", 7}}), Answer(nullptr));
    EXPECT_EQ(call("take_preview_args"), Answer(7));
}

TEST_F(WindowCommands, OpenSwitchesWindowsAndAnnouncesBeforeShowing) {
    ASSERT_EQ(call("open_preview_window", {{"args", kArgs}}), Answer(nullptr));
    EXPECT_EQ(windows_.log, (std::vector<std::string>{"hide main", "preview://show true", "unminimize preview",
                                                      "maximize preview", "show preview", "focus preview"}));
}

TEST_F(WindowCommands, FinishBringsMainBackWithTheLastPosition) {
    ASSERT_EQ(call("open_preview_window", {{"args", kArgs}}), Answer(nullptr));
    windows_.log.clear();
    ASSERT_EQ(call("finish_preview"), Answer(nullptr));
    EXPECT_EQ(windows_.log, (std::vector<std::string>{"show main", "unminimize main", "focus main",
                                                      "preview://closed 0.0", "hide preview"}));
    ASSERT_EQ(call("set_preview_pos", {{"at", 12.5}}), Answer(nullptr));
    ASSERT_EQ(call("finish_preview"), Answer(nullptr));
    // The position is not reset by finishing, so both later finishes report 12.5.
    ASSERT_EQ(call("finish_preview"), Answer(nullptr));
    auto closed = sink_.named("preview://closed");
    ASSERT_EQ(closed.size(), 3u);
    EXPECT_EQ(closed[1].payload, 12.5);
    EXPECT_EQ(closed[2].payload, 12.5);
    // A new hand-over starts from 0 again; whole numbers are accepted.
    ASSERT_EQ(call("set_preview_pos", {{"at", 3}}), Answer(nullptr));
    // Opening resets the position, so the 3 set just before is lost and the next close reports
    // 0.0.
    ASSERT_EQ(call("open_preview_window", {{"args", kArgs}}), Answer(nullptr));
    ASSERT_EQ(call("finish_preview"), Answer(nullptr));
    EXPECT_EQ(sink_.named("preview://closed").back().payload, 0.0);
}

TEST_F(WindowCommands, PositionArgumentErrors) {
    // Argument errors name the key and the command, then the cause. A string is refused as an f64,
    // although the whole number 3 above was accepted.
    EXPECT_EQ(call("set_preview_pos", {{"at", "1"}}).error(),
              "invalid args `at` for command `set_preview_pos`: invalid type: string \"1\", expected f64");
    EXPECT_EQ(call("set_preview_pos").error(),
              "invalid args `at` for command `set_preview_pos`: command set_preview_pos missing required key at");
    EXPECT_EQ(call("open_preview_window").error(),
              "invalid args `args` for command `open_preview_window`: command open_preview_window missing required key "
              "args");
}

TEST_F(WindowCommands, MissingPreviewWindowFailsButKeepsTheArguments) {
    windows_.preview_exists = false;
    auto r = call("open_preview_window", {{"args", kArgs}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "应用的窗口配置里没有预览窗口（preview），无法打开预览");
    // Main is hidden before the preview is found missing; no event is sent, and the arguments stay
    // stored for a later take.
    EXPECT_EQ(windows_.log, std::vector<std::string>{"hide main"});
    EXPECT_TRUE(sink_.events().empty());
    EXPECT_EQ(json(*call("take_preview_args")), kArgs);
}

TEST_F(WindowCommands, QuitEndsTheEventLoop) {
    // When the loop accepts the exit request, quit asks for code 0 and answers null.
    EXPECT_EQ(call("quit_app"), Answer(nullptr));
    EXPECT_EQ(windows_.log, std::vector<std::string>{"exit 0"});
}

TEST_F(WindowCommands, QuitExitsAtOnceWhenTheLoopRefuses) {
    windows_.exit_accepted = false;
    // If the loop refuses, the process itself exits with code 0, so the check runs as a death test
    // in a child process.
    EXPECT_EXIT(call("quit_app"), ::testing::ExitedWithCode(0), "");
}

TEST(WindowCommandsHeadless, NoWindowsToSwitch) {
    zn::test::RecordingSink sink;
    // This test installs no window host. Take answers null, open fails, finish answers null
    // without sending events, and quit still ends the process with code 0.
    EXPECT_EQ(invoke_and_wait("take_preview_args", json::object(), sink), Answer(nullptr));
    EXPECT_FALSE(invoke_and_wait("open_preview_window", {{"args", 1}}, sink));
    EXPECT_EQ(invoke_and_wait("finish_preview", json::object(), sink), Answer(nullptr));
    EXPECT_TRUE(sink.events().empty());
    EXPECT_EXIT(invoke_and_wait("quit_app", json::object(), sink), ::testing::ExitedWithCode(0), "");
}
