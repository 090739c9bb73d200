#pragma once
// The spine of the process: logging, the start line, the per-user folders, then
// the help text or the headless run.
#include <string>
#include <vector>

namespace zn::app {

// Runs the whole start-up on the process's arguments (program path first) and
// answers the exit code.
int run(const std::vector<std::string>& args);

}  // namespace zn::app
