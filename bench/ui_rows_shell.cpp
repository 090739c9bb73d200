// The rows benchmark (bench/ui_rows_page.js) in the real shell's WebKitGTK:
// prints the page's figures as one JSON line.
//
//   xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- zentrik_ui_rows_bench <zentrik> <page script> [rows]
#include <cstdio>
#include <fstream>
#include <sstream>

#include "driver/gui_driver.hpp"

using namespace zn::gui_test;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <path of zentrik> <ui_rows_page.js> [rows]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[2]);
    std::stringstream script;
    script << in.rdbuf();
    const std::string rows = argc > 3 ? argv[3] : "4000";
    return run_program(2, argv, [&](Shell& shell, const Fixture&) {
        gtk_window_resize(GTK_WINDOW(shell.window("main")), 1400, 900);
        bool up = wait_true(shell, "main", "document.querySelector('[data-zone=manual]')", 30);
        check("the main window is up", up);
        if (!up) return;
        // The page script is the body of the evaluated function (no eval in the page); the run
        // outlasts one evaluation, so its answer is collected afterwards.
        eval(shell, "main", script.str() + "\nwindow.__benchRows(" + rows + ").then((f) => { window.__benchDone = f; },"
                            " (e) => { window.__benchDone = {error: String(e)}; }); return true;");
        wait_true(shell, "main", "window.__benchDone", 300);
        std::string figures = eval(shell, "main", "return window.__benchDone || null;");
        std::printf("%s\n", figures.c_str());
        check("the benchmark ran", figures.rfind("ERROR", 0) != 0, figures);
    });
}
