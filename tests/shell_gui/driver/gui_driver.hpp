// What every program that drives the real shell in real windows shares: the
// check counter, running the main loop, evaluating script in a page, the
// isolated home folder, and one run of the shell around a set of checks.
// Each program under tests/shell_gui/ is one area; scripts/test-shell runs
// them all under Xvfb and adds up their "N passed, N failed" lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/gtk/shell.hpp"

namespace zn::gui_test {

namespace fs = std::filesystem;
using nlohmann::json;
using zn::shell::Shell;

// Prints "ok - name" or "FAIL - name: detail" and counts it.
void check(const std::string& name, bool ok, const std::string& detail = {});
int passed_count();
int failed_count();

// Runs the main loop until `done` or the time limit.
void iterate_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Runs an async function body in a window's page with string arguments and
// answers its value as JSON text ("ERROR: ..." when it threw or timed out).
std::string eval(Shell& shell, std::string_view label, const std::string& body,
                 const std::map<std::string, std::string>& args = {});

// Polls a script condition in a page until it holds or the time is up.
bool wait_true(Shell& shell, std::string_view label, const std::string& condition, int seconds = 20);

bool visible(Shell& shell, std::string_view label);

json parse(const std::string& s);

// The bridge's raw door: what the page's invoke() posts, answered as {"ok"} / {"err"}.
json invoke(Shell& shell, std::string_view label, const json& message);

// Wraps the page's event function so that every event is also kept in window.__got.
extern const char* const kRecordEvents;

// Waits until both windows' pages are up, then keeps every event each of them
// hears (kRecordEvents); answers whether they came up.
bool pages_up_recording(Shell& shell);

// A fresh home for one program: HOME and TMPDIR point into it, XDG_* unset.
struct Fixture {
    fs::path root, videos, data;
    std::string zentrik;  // the program's own binary, for a second launch
};
Fixture make_fixture(const char* zentrik_path);

// With ZNTK_SHOTS set to a folder, saves what a window shows as "<name>.png"
// there (for looking at it, not for checking); otherwise does nothing.
void shot(Shell& shell, std::string_view label, const std::string& name);

// Drops files on a zone of the main window ("manual", "original", "clone")
// through the shell's drop path, at the zone's centre.
void drop_on(Shell& shell, const std::string& zone, const std::vector<std::string>& paths);

// What a window's page shows, pixel by pixel (one per CSS pixel), for checks
// of what is drawn; empty when the page gave no picture.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // rows of red, green, blue
    bool empty() const { return rgb.empty(); }
    const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};
Pixels snapshot(Shell& shell, std::string_view label);

// Gives a window the keyboard, as a click on it would: the X input focus on
// its window and GTK's focus on its page. Answers whether the window is active.
bool focus_window(Shell& shell, std::string_view label);

// Makes a short 320x240 video with a 440 Hz tone (ffmpeg), answers whether it worked.
bool make_video(const fs::path& path, double seconds = 1.0);

// Starts the shell, runs `checks` once both pages are up, then closes the main
// window; prints the summary and answers the exit code of the program.
// `prepare` runs before the shell starts (environment, fakes, files).
int run_program(int argc, char** argv, const std::function<void(Shell&, const Fixture&)>& checks,
                const std::function<void(Fixture&)>& prepare = {});

}  // namespace zn::gui_test
