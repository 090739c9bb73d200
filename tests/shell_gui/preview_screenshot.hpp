// Screenshots of a window of the real shell, for looking at the preview window.
#pragma once

#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/gui_driver.hpp"

namespace zn::gui_test {

// Saves what the window shows as a PNG under ZNTK_SHOT_DIR (when set).
inline void screenshot(Shell& shell, std::string_view label, const std::string& name) {
    const char* dir = std::getenv("ZNTK_SHOT_DIR");
    if (!dir) return;
    struct Shot {
        bool done = false;
        cairo_surface_t* surface = nullptr;
    } shot;
    webkit_web_view_get_snapshot(
        shell.view(label), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            auto* s = static_cast<Shot*>(data);
            s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
            s->done = true;
        },
        &shot);
    iterate_until([&] { return shot.done; }, std::chrono::seconds(10));
    if (!shot.surface) return;
    cairo_surface_write_to_png(shot.surface, (std::filesystem::path(dir) / (name + ".png")).c_str());
    cairo_surface_destroy(shot.surface);
}

}  // namespace zn::gui_test
