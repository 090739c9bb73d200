// The entry of the window module (zentrik_window.so), which the program loads
// only to open its windows: a headless run never maps GTK and WebKit.
#include <string>
#include <vector>

#include "shell/gtk/shell.hpp"

extern "C" __attribute__((visibility("default"))) int zentrik_run_windowed(int argc, const char* const* argv) {
    return zn::shell::run_windowed_app(std::vector<std::string>(argv, argv + argc));
}
