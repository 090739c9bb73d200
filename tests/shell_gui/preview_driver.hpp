// Drives the pages of the real shell's windows from a test or benchmark program:
// evaluates script in a window, waits for a condition, takes screenshots.
#pragma once

#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/gtk/shell.hpp"

namespace zn::shell_test {

using nlohmann::json;
using zn::shell::Shell;

// g_main_context_iteration blocks until some source fires. The 50 ms timer makes it return at
// least that often, so done() and the deadline are rechecked even when nothing else happens.
inline void iterate_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    guint timer = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(timer);
}

struct Eval {
    bool done = false;
    std::string result;
};

// Runs an async function body in a window's page and answers its value as JSON.
inline std::string eval(Shell& shell, std::string_view label, const std::string& body,
                 const std::map<std::string, std::string>& args = {}) {
    // The Eval is on the heap because the completion callback may run after this call has given up
    // waiting.
    auto* e = new Eval();
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    // Each argument reaches the function body as a named string parameter, so the page must
    // convert numbers itself.
    for (const auto& [k, v] : args) g_variant_builder_add(&b, "{sv}", k.c_str(), g_variant_new_string(v.c_str()));
    webkit_web_view_call_async_javascript_function(
        shell.view(label), body.c_str(), -1, g_variant_builder_end(&b), nullptr, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            auto* e = static_cast<Eval*>(data);
            GError* err = nullptr;
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
            if (v) {
                // An undefined result is answered as "null" rather than converted to JSON.
                char* j = jsc_value_is_undefined(v) ? nullptr : jsc_value_to_json(v, 0);
                e->result = j ? j : "null";
                g_free(j);
                g_object_unref(v);
            } else {
                // A failure comes back as text starting with "ERROR: " rather than as an
                // exception. parse turns such text into a discarded value.
                e->result = std::string("ERROR: ") + (err ? err->message : "?");
                if (err) g_error_free(err);
            }
            e->done = true;
        },
        e);
    // If no answer arrives within 30 s, the Eval is deliberately not freed, because the callback
    // may still write to it later.
    iterate_until([e] { return e->done; }, std::chrono::seconds(30));
    std::string r = e->done ? e->result : "ERROR: no answer";
    if (e->done) delete e;
    return r;
}

// The condition is polled through eval about every 100 ms, plus the time each eval takes, until it
// holds or the number of seconds runs out.
inline bool wait_true(Shell& shell, std::string_view label, const std::string& condition, int seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // The !! turns the value into a boolean, so only a true value passes. Errors and timeouts
        // count as false.
        if (eval(shell, label, "return !!(" + condition + ");") == "true") return true;
        iterate_until([] { return false; }, std::chrono::milliseconds(100));
    }
    return false;
}

inline bool visible(Shell& shell, std::string_view label) { return gtk_widget_get_visible(shell.window(label)); }

// Because allow_exceptions is false, text that is not JSON, such as an "ERROR: " answer, gives a
// discarded value instead of throwing.
inline json parse(const std::string& s) { return json::parse(s, nullptr, false); }

// Saves what the window shows as a PNG under ZNTK_SHOT_DIR (when set).
inline void screenshot(Shell& shell, std::string_view label, const std::string& name) {
    const char* dir = std::getenv("ZNTK_SHOT_DIR");
    // When ZNTK_SHOT_DIR is not set, no snapshot is taken at all.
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
    // The snapshot may fail, or may not arrive within 10 s; in either case nothing is written.
    if (!shot.surface) return;
    cairo_surface_write_to_png(shot.surface, (std::filesystem::path(dir) / (name + ".png")).c_str());
    cairo_surface_destroy(shot.surface);
}

}  // namespace zn::shell_test
