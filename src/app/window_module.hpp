#pragma once
// The windowed application lives in a module beside the program, loaded only
// when a window is to open: GTK and WebKit cost every headless run tens of
// megabytes and a fifth of a second of loading otherwise.
#include <filesystem>

#include "app/startup.hpp"

namespace zn::app {

// The module's file name, looked for in the program's own folder.
inline constexpr const char* kWindowModule = "zentrik_window.so";

// The windowed application as loaded from `module`: when it cannot be loaded,
// it prints why on standard error and answers 1.
WindowedApp windowed_app_from(std::filesystem::path module);

// The module beside the running program.
std::filesystem::path window_module_path();

}  // namespace zn::app
