#pragma once
// The windows of the desktop application as the commands see them. The
// desktop shell implements the host and installs it once at start-up; tests
// install a fake. The headless run installs nothing.
#include <string_view>

#include "commands/preview_bridge.hpp"

namespace zn::commands {

inline constexpr std::string_view MAIN_WINDOW = "main";
inline constexpr std::string_view PREVIEW_WINDOW = "preview";

// Window operations by label. They are fire-and-forget: an unknown label or a
// refused operation is ignored.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual bool has_window(std::string_view label) = 0;
    virtual void show(std::string_view label) = 0;
    virtual void hide(std::string_view label) = 0;
    virtual void unminimize(std::string_view label) = 0;
    virtual void maximize(std::string_view label) = 0;
    virtual void focus(std::string_view label) = 0;
    // Ends the event loop so that the process exits with `code`; false when
    // the loop cannot take the request.
    virtual bool request_exit(int code) = 0;
};

// The windowed application's state that commands reach: its windows and the
// one piece of managed state, the preview hand-over.
struct WindowedApp {
    WindowHost& windows;
    PreviewBridge preview;
};

// Installs the windowed application (with an empty PreviewBridge) for the
// rest of the process. Called once, before the first command.
void install_windowed_app(WindowHost& windows);
// The installed application, or null in headless mode.
WindowedApp* windowed_app();

}  // namespace zn::commands
