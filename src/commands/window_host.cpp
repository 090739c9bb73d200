#include "commands/window_host.hpp"

#include <memory>

namespace zn::commands {

namespace {

// Set once at start-up of the windowed application and kept until exit.
std::unique_ptr<WindowedApp>& installed() {
    static auto* app = new std::unique_ptr<WindowedApp>();
    return *app;
}

}  // namespace

void install_windowed_app(WindowHost& windows) { installed() = std::make_unique<WindowedApp>(windows); }

WindowedApp* windowed_app() { return installed().get(); }

}  // namespace zn::commands
