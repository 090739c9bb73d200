#pragma once
// The spine of the process: logging, the start line, the per-user folders, then
// the help text or the headless run.
#include <functional>
#include <string>
#include <vector>

namespace zn::app {

// The windowed application: gets the process's arguments, answers the exit code.
using WindowedApp = std::function<int(const std::vector<std::string>&)>;

// Runs the whole start-up on the process's arguments (program path first) and
// answers the exit code, for the caller to end the process with (end_process,
// which writes the log out). Without a video the windowed application runs,
// when the program was built with one.
int run(const std::vector<std::string>& args, const WindowedApp& windowed = {});

}  // namespace zn::app
