#pragma once
// How the page engine draws. Where the machine has no GPU render node (virtual
// machines, remote desktops, a virtual X server) GL is emulated in software,
// and WebKit composing its frames through that emulation paints each frame
// several times slower than drawing them on the CPU itself.
#include <filesystem>

namespace zn::shell {

inline constexpr const char* kCpuDrawingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// True when `dri` holds no render node ("renderD…"), or does not exist.
bool only_software_gl(const std::filesystem::path& dri = "/dev/dri");

// Asks WebKit to draw on the CPU when only software GL is there, unless the
// user's environment already says how. Call before any thread starts.
void choose_page_drawing();

}  // namespace zn::shell
