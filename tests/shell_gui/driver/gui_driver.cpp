/*
 * Shared test driver for the shell GUI programs: it counts checks, pumps the GLib main loop while
 * waiting, runs JavaScript in a window's WebKit page and reads the result back as JSON text,
 * photographs pages, and builds an isolated home. Every wait goes through iterate_until, so the
 * shell keeps handling its events while a check waits. eval, wait_true, invoke, drop_on and
 * pages_up_recording all build on that. run_program ties it together: the fixture and prepare come
 * first, then the shell starts, then the checks run from an idle callback, then the summary is
 * printed and the process ends.
 */
#include "gui_driver.hpp"

#include <cairo.h>
#include <glib/gstdio.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <utility>

#include "app/log_setup.hpp"
#include "platform/font_aliases.hpp"
#include "process/child.hpp"
#include "shell/drawing.hpp"

namespace zn::gui_test {

namespace {
// Totals for the whole process, summed over every check() call, including run_program's own
// exit-code check.
int passed = 0, failed = 0;

// Heap-allocated by eval and shared with WebKit's callback. It must outlive a timed-out wait,
// because the callback may still arrive later.
struct Eval {
    bool done = false;
    std::string result;  // the JSON of the value, or "ERROR: ..."
};
}  // namespace

void check(const std::string& name, bool ok, const std::string& detail) {
    (ok ? passed : failed)++;
    // The detail is printed only on failure, and the ": " separator only when there is a detail.
    // For example, check("x", false, "") prints "FAIL - x".
    std::printf("%s - %s%s%s\n", ok ? "ok" : "FAIL", name.c_str(), ok || detail.empty() ? "" : ": ", ok ? "" : detail.c_str());
    // Flushed at once so the lines keep their order with other output even if the process ends
    // abruptly.
    std::fflush(stdout);
}

int passed_count() { return passed; }
int failed_count() { return failed; }

void iterate_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    bool timed_out = false;
    // A no-op 50 ms timer bounds each blocking iteration. Without it,
    // g_main_context_iteration(TRUE) could sleep indefinitely when `done` is set by another thread
    // or the deadline passes with no event pending.
    guint timer = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && !(timed_out = std::chrono::steady_clock::now() > deadline)) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(timer);
}

std::string eval(Shell& shell, std::string_view label, const std::string& body,
                 const std::map<std::string, std::string>& args) {
    auto* e = new Eval();
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    // Each argument becomes a string entry of a vardict, so the function body sees it as a string
    // variable named by its key. For example, {"m", "{...}"} gives a variable `m`.
    for (const auto& [k, v] : args) g_variant_builder_add(&b, "{sv}", k.c_str(), g_variant_new_string(v.c_str()));
    webkit_web_view_call_async_javascript_function(
        shell.view(label), body.c_str(), -1, g_variant_builder_end(&b), nullptr, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            auto* e = static_cast<Eval*>(data);
            GError* err = nullptr;
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
            if (v) {
                // An undefined return value becomes "null", as does a value jsc cannot serialise.
                // Anything else becomes compact JSON text (indent 0).
                char* j = jsc_value_is_undefined(v) ? nullptr : jsc_value_to_json(v, 0);
                e->result = j ? j : "null";
                g_free(j);
                g_object_unref(v);
            } else {
                e->result = std::string("ERROR: ") + (err ? err->message : "?");
                if (err) g_error_free(err);
            }
            e->done = true;
        },
        e);
    iterate_until([e] { return e->done; }, std::chrono::seconds(30));
    // If no answer arrived within 30 s, the Eval is deliberately left allocated for the callback
    // that may still come.
    std::string r = e->done ? e->result : "ERROR: no answer";
    if (e->done) delete e;  // else the late callback still needs it
    return r;
}

bool wait_true(Shell& shell, std::string_view label, const std::string& condition, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // "!!(...)" coerces the condition to a boolean, so the only success text is exactly
        // "true". A thrown error ("ERROR: ...") counts as not yet. Each eval can itself wait up to
        // 30 s, so the total can overrun `seconds`.
        if (eval(shell, label, "return !!(" + condition + ");") == "true") return true;
        // Pauses about 100 ms between polls while still running the main loop.
        iterate_until([] { return false; }, std::chrono::milliseconds(100));
    }
    return false;
}

bool visible(Shell& shell, std::string_view label) { return gtk_widget_get_visible(shell.window(label)); }

json parse(const std::string& s) { return json::parse(s, nullptr, false); }

json invoke(Shell& shell, std::string_view label, const json& message) {
    // The message travels as the string argument `m`. The bridge's reply text is parsed in the
    // page, serialised again by eval, then parsed once more by parse() below.
    std::string r = eval(shell, label, "return JSON.parse(await window.webkit.messageHandlers.invoke.postMessage(m));",
                         {{"m", message.dump()}});
    return parse(r);
}

// The original handler is kept as `deliver` and still called, so the page behaves as before while
// each [name, payload] pair is also appended to window.__got.
const char* const kRecordEvents =
    "window.__got = []; const deliver = window.__zntk_event;"
    "window.__zntk_event = (n, p) => { window.__got.push([n, p]); deliver(n, p); }; return true;";

bool pages_up_recording(Shell& shell) {
    // Requires the page's event function to exist before kRecordEvents wraps it, and requires #app
    // to have rendered children.
    const char* up = "window.__zntk_event && document.querySelector('#app').children.length";
    if (!wait_true(shell, "main", up) || !wait_true(shell, "preview", up)) return false;
    eval(shell, "main", kRecordEvents);
    eval(shell, "preview", kRecordEvents);
    return true;
}

namespace {

// The page as drawn, after transitions settle; null when no picture came.
cairo_surface_t* page_surface(Shell& shell, std::string_view label) {
    // Gives transitions 400 ms of main-loop time before the snapshot is taken.
    iterate_until([] { return false; }, std::chrono::milliseconds(400));
    struct Snap {
        cairo_surface_t* surface = nullptr;
        bool done = false;
    };
    auto* snap = new Snap();
    webkit_web_view_get_snapshot(
        shell.view(label), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            auto* s = static_cast<Snap*>(data);
            s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
            s->done = true;
        },
        snap);
    iterate_until([snap] { return snap->done; }, std::chrono::seconds(10));
    // On timeout the Snap is left allocated and nullptr is returned, so callers treat it as no
    // picture.
    if (!snap->done) return nullptr;  // the late callback still needs it
    cairo_surface_t* surface = snap->surface;
    delete snap;
    return surface;
}

}  // namespace

// Does nothing unless ZNTK_SHOTS names a folder. A failed snapshot writes no file.
void shot(Shell& shell, std::string_view label, const std::string& name) {
    const char* dir = std::getenv("ZNTK_SHOTS");
    if (!dir) return;
    if (cairo_surface_t* surface = page_surface(shell, label)) {
        cairo_surface_write_to_png(surface, (fs::path(dir) / (name + ".png")).c_str());
        cairo_surface_destroy(surface);
    }
}

Pixels snapshot(Shell& shell, std::string_view label) {
    Pixels out;
    cairo_surface_t* surface = page_surface(shell, label);
    if (!surface) return out;
    // Painting into a fresh RGB24 image surface gives a known layout, whatever kind of surface the
    // snapshot returned.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(surface),
                                                        cairo_image_surface_get_height(surface));
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    out.width = cairo_image_surface_get_width(image);
    out.height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    out.rgb.reserve(static_cast<std::size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        // Rows are addressed by stride, which may exceed width × 4. Each pixel is read as a native
        // 32-bit word with red in bits 16–23, green in 8–15 and blue in 0–7. For example,
        // 0x00FF8800 gives 255, 136, 0.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < out.width; ++x) {
            out.rgb.push_back(static_cast<std::uint8_t>(row[x] >> 16));
            out.rgb.push_back(static_cast<std::uint8_t>(row[x] >> 8));
            out.rgb.push_back(static_cast<std::uint8_t>(row[x]));
        }
    }
    cairo_surface_destroy(image);
    cairo_surface_destroy(surface);
    return out;
}

Fixture make_fixture(const char* zentrik_path) {
    Fixture fx;
    char tmpl[] = "/tmp/zntk-shell-XXXXXX";
    // g_mkdtemp fills in the XXXXXX of the local buffer in place, and the resulting path is copied
    // into fx.root.
    fx.root = g_mkdtemp(tmpl);
    fx.videos = fx.root / "videos";
    fx.data = fx.root / "home/.local/share/Zentrik";
    fx.zentrik = fs::absolute(zentrik_path).string();
    fs::create_directories(fx.root / "tmp");
    fs::create_directories(fx.videos);
    fs::create_directories(fx.data);
    // These are set for the whole process, so the shell and any child it starts inherit them. With
    // the XDG_* variables unset, their defaults derive from this HOME, which is why `data` sits
    // under home/.local/share.
    setenv("HOME", (fx.root / "home").c_str(), 1);
    setenv("TMPDIR", (fx.root / "tmp").c_str(), 1);
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) unsetenv(v);
    return fx;
}

void drop_on(Shell& shell, const std::string& zone, const std::vector<std::string>& paths) {
    // The zone name is passed as a string argument and spliced into the selector in the page. The
    // reply is the centre of the zone's bounding box in page coordinates.
    json r = parse(eval(shell, "main",
                        "const b = document.querySelector(`[data-zone=\"${zone}\"]`).getBoundingClientRect();"
                        "return {x: b.left + b.width / 2, y: b.top + b.height / 2};",
                        {{"zone", zone}}));
    if (!r.is_object()) return;  // the page is not there; the checks that follow say so
    double x = r.value("x", 0.0), y = r.value("y", 0.0);
    // An "over" event precedes the "drop" at the same point, as a real drag does.
    shell.send_drop("main", zn::shell::DropEvent{"over", {}, x, y});
    shell.send_drop("main", zn::shell::DropEvent{"drop", paths, x, y});
}

bool focus_window(Shell& shell, std::string_view label) {
    auto* window = GTK_WINDOW(shell.window(label));
    gtk_window_present(window);
    gtk_widget_grab_focus(GTK_WIDGET(shell.view(label)));
    // Activation arrives asynchronously from the window system, so this waits up to 5 s before
    // reporting it.
    iterate_until([&] { return gtk_window_is_active(window); }, std::chrono::seconds(5));
    return gtk_window_is_active(window);
}

bool make_video(const fs::path& path, double seconds) {
    std::string d = std::to_string(seconds);
    // The video comes from lavfi's testsrc2 pattern and the audio from a 440 Hz sine wave.
    // std::to_string gives "4.000000" for 4.0, and -shortest ends the file with the shorter
    // stream.
    auto made = zn::process::run_capture({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=size=320x240:rate=25:duration=" + d, "-f", "lavfi", "-i",
                                          "sine=frequency=440:duration=" + d, "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                          "-c:a", "aac", "-shortest", "-movflags", "+faststart", path.string()});
    return made && made->status.success();
}

int run_program(int argc, char** argv, const std::function<void(Shell&, const Fixture&)>& checks,
                const std::function<void(Fixture&)>& prepare) {
    // Without the program's path, prints a usage line and returns 2 before anything is set up.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <path of zentrik>\n", argv[0]);
        return 2;
    }
    zn::process::ignore_sigpipe();
    // The windows draw as the program's own would on this machine.
    zn::shell::choose_page_drawing();
    // The fixture must come before prepare and before the Shell is built, so that both see the new
    // HOME and TMPDIR.
    Fixture fx = make_fixture(argv[1]);
    // The subtitle's family resolves as in the program (its start does this).
    zn::platform::use_font_aliases(fx.data);
    if (prepare) prepare(fx);

    Shell shell(zn::shell::build_app_definition());
    using Ctx = std::tuple<Shell*, Fixture*, const std::function<void(Shell&, const Fixture&)>*>;
    shell.on_started = [&](Shell& s) {
        // The checks run from an idle callback once the shell has started, so they run inside its
        // main loop, and their own waits nest further iterations of it. The heap-allocated Ctx is
        // freed by the destroy notify after G_SOURCE_REMOVE.
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
            auto& [sh, f, run] = *static_cast<Ctx*>(data);
            (*run)(*sh, *f);
            // Closing the main window is what lets shell.run below return.
            sh->request_close("main");
            return G_SOURCE_REMOVE;
        }, new Ctx(&s, &fx, &checks), [](gpointer data) { delete static_cast<Ctx*>(data); });
    };
    int code = shell.run(argv[0]);
    // The exit code is itself counted as a check, so a crash-free run with a nonzero code still
    // adds to the failures.
    check("the program ends with code 0", code == 0, "code " + std::to_string(code));
    std::printf("%d passed, %d failed\n", passed, failed);
    std::error_code ec;
    // Removal errors are swallowed through `ec` so a leftover file cannot turn into an exception
    // after the summary.
    fs::remove_all(fx.root, ec);
    // As the program itself ends: a preview still finishing is not waited for.
    zn::app::end_process(failed == 0 ? 0 : 1);
}

}  // namespace zn::gui_test
