// The real shell in real windows (run under Xvfb with a session bus): drives
// both pages by evaluating script in them and checks what the user and the
// program would see. Prints one line per check and "N passed, N failed".
//
//   xvfb-run -a dbus-run-session -- zentrik_gui_shell <path of zentrik>
#include <cstdio>
#include <fstream>
#include <thread>

#include "driver/gui_driver.hpp"
#include "process/child.hpp"

using namespace zn::shell;
using namespace zn::gui_test;

namespace {

// Runs every check in a fixed order on the live shell, and later checks depend on earlier ones.
// The event recorders installed by the two kRecordEvents evaluations are what the emit, close and
// drop checks read from window.__got. The preview open and close steps also decide which window is
// showing. If the pages never load, it returns before any other check is reported.
void run_checks(Shell& shell, const Fixture& fx) {
    // A page counts as loaded only once its script has defined window.__zntk_event and the #app
    // root has at least one child, and both pages must pass.
    bool ready = wait_true(shell, "main", "window.__zntk_event && document.querySelector('#app').children.length") &&
                 wait_true(shell, "preview", "window.__zntk_event && document.querySelector('#app').children.length");
    check("both pages load from the embedded interface", ready);
    if (!ready) return;

    check("main window shows the main view",
          wait_true(shell, "main", "document.body.textContent.includes('视频加载')"));
    check("preview window shows the preview view", wait_true(shell, "preview", "document.body.textContent.includes('加载中')"));
    check("the stylesheet is applied (CJK font first after the system fonts)",
          wait_true(shell, "main",
                    "getComputedStyle(document.documentElement).getPropertyValue('--bg').trim() === '#1e1e1e' && "
                    "getComputedStyle(document.body).fontFamily.includes('Noto Sans CJK SC')"));
    // This is read before any command opens the preview, so it is the start-up state of the two
    // windows.
    check("preview window starts hidden", visible(shell, "main") && !visible(shell, "preview"));

    // A numeric "at" answers {"ok": null}. The next two calls show the two error shapes, an
    // unknown command and a string where f64 is expected, and their messages are compared word for
    // word.
    json ok = invoke(shell, "main", {{"cmd", "set_preview_pos"}, {"args", {{"at", 4.5}}}});
    check("invoke round trip", ok == json{{"ok", nullptr}}, ok.dump());
    json unknown = invoke(shell, "main", {{"cmd", "no_such"}, {"args", json::object()}});
    check("unknown command rejected", unknown == json{{"err", "Command no_such not found"}}, unknown.dump());
    json bad = invoke(shell, "preview", {{"cmd", "set_preview_pos"}, {"args", {{"at", "x"}}}});
    check("bad argument rejected with its text",
          bad == json{{"err", "invalid args `at` for command `set_preview_pos`: invalid type: string \"x\", expected f64"}},
          bad.dump());

    // Both pages must record before anything is emitted, because the event checks below search
    // window.__got for [name, payload] pairs.
    eval(shell, "main", kRecordEvents);
    eval(shell, "preview", kRecordEvents);
    // The emit is posted only from the main page, so finding it in the preview page as well shows
    // the shell passes it on to every window.
    eval(shell, "main",
         "return JSON.parse(await window.webkit.messageHandlers.shell.postMessage("
         "JSON.stringify({op: 'emit', event: 'subtitle://locate', payload: 12.5})));");
    const std::string got_locate = "window.__got.some(([n, p]) => n === 'subtitle://locate' && p === 12.5)";
    check("an emitted event reaches both windows",
          wait_true(shell, "main", got_locate, 5) && wait_true(shell, "preview", got_locate, 5));

    // Script body run with path and range bound as arguments. Each path segment is URI-encoded on
    // its own, so slashes stay separators while spaces and Chinese characters are escaped. An
    // empty range sends no Range header.
    const std::string fetch = R"(
        const r = await fetch(window.__ZNTK__.mediaBase + path.split('/').map(encodeURIComponent).join('/'),
                              range ? {headers: {Range: range}} : {});
        return {status: r.status, body: await r.text(), range: r.headers.get('Content-Range')};)";
    fs::path bytes = fx.root / "tmp" / "range.bin";
    // Ten bytes, and a Range is inclusive at both ends: bytes=2-5 gives the body "2345" and
    // Content-Range "bytes 2-5/10".
    std::ofstream(bytes) << "0123456789";
    json ranged = parse(eval(shell, "main", fetch, {{"path", bytes.string()}, {"range", "bytes=2-5"}}));
    check("a Range request is answered 206 with the right bytes",
          ranged == json{{"status", 206}, {"body", "2345"}, {"range", "bytes 2-5/10"}}, ranged.dump());
    // main writes secrets.json into the data folder before the shell starts. value("status", 0)
    // yields 0 when the answer has no status, so that also fails the check.
    json secret = parse(eval(shell, "main", fetch, {{"path", (fx.data / "secrets.json").string()}, {"range", ""}}));
    check("the data folder's secrets.json is refused", secret.value("status", 0) == 403, secret.dump());

    check("Media Source Extensions take H.264 + AAC",
          eval(shell, "preview", "return MediaSource.isTypeSupported('video/mp4; codecs=\"avc1.64001f,mp4a.40.2\"');") ==
              "true");

    // The videos folder must be allowed before the <video> element below asks for a file in it.
    shell.media()->allow_folder(fx.videos);
    // Resolves on loadeddata and rejects on an error or after 20 s. The finally block removes the
    // element in every case, and the awaited readyState comes back as text.
    std::string ready_state = eval(shell, "main", R"(
        const v = document.createElement('video');
        v.muted = true;
        v.src = window.__ZNTK__.mediaBase + path.split('/').map(encodeURIComponent).join('/');
        document.body.appendChild(v);
        try {
            await new Promise((ok, no) => {
                v.onloadeddata = ok;
                v.onerror = () => no('error ' + (v.error && v.error.message));
                setTimeout(() => no('no data after 20 s'), 20000);
            });
            return v.readyState;
        } finally { v.remove(); })",
                                   {{"path", (fx.videos / "讲课 clip.mp4").string()}});
    check("a <video> of a local file reaches readyState >= 2", ready_state == "2" || ready_state == "3" || ready_state == "4",
          ready_state);

    // The script element is appended, then 100 ms pass before the flag is read. "false" means the
    // page's policy kept the inline code from running.
    std::string inline_ran = eval(shell, "main", R"(
        const s = document.createElement('script');
        s.textContent = 'window.__inlineRan = true';
        document.head.appendChild(s);
        await new Promise((r) => setTimeout(r, 100));
        return window.__inlineRan === true;)");
    check("an injected inline script does not run", inline_ran == "false", inline_ran);

    // After 300 ms the page must still report its own app address rather than the file it tried to
    // open.
    std::string nav = eval(shell, "main", R"(
        window.location.href = 'file:///etc/hostname';
        await new Promise((r) => setTimeout(r, 300));
        return window.location.href;)");
    check("navigation away from the app's pages is refused", nav == "\"zentrik://app/index.html\"", nav);

    // The command's args hold a second "args" object, and that object carries the videoPath the
    // preview later takes.
    json opened = invoke(shell, "main",
                         {{"cmd", "open_preview_window"}, {"args", {{"args", {{"videoPath", "/videos/讲课.mp4"}}}}}});
    check("open_preview_window answers", opened == json{{"ok", nullptr}}, opened.dump());
    check("preview://show makes the preview take its arguments and start its player",
          wait_true(shell, "preview", "document.body.textContent.includes('▶ 预览（所见即成片）')"));
    check("the preview window replaces the main window", !visible(shell, "main") && visible(shell, "preview"));
    // The preview already took its arguments when it was shown, so asking again answers null.
    json again = invoke(shell, "preview", {{"cmd", "take_preview_args"}, {"args", json::object()}});
    check("the arguments are taken once", again == json{{"ok", nullptr}}, again.dump());

    shell.request_close("preview");
    iterate_until([&] { return visible(shell, "main") && !visible(shell, "preview"); }, std::chrono::seconds(10));
    check("closing the preview shows the main window again", visible(shell, "main") && !visible(shell, "preview"));
    check("the main window hears preview://closed",
          wait_true(shell, "main", "window.__got.some(([n, p]) => n === 'preview://closed' && p === 0)", 5));

    // A preview window with no player still returns to the main window.
    // (once the page has answered the first close: a request while one is open is dropped)
    iterate_until([&] { return !shell.close_requested("preview"); }, std::chrono::seconds(10));
    // The windows are swapped directly through GTK, not through open_preview_window, and then the
    // close request goes to that preview.
    gtk_widget_hide(shell.window("main"));
    gtk_widget_show(shell.window("preview"));
    shell.request_close("preview");
    iterate_until([&] { return visible(shell, "main") && !visible(shell, "preview"); }, std::chrono::seconds(10));
    check("a preview close without a player returns to the main window", visible(shell, "main") && !visible(shell, "preview"));

    // DropEvent holds the type, the paths and the x and y of the drop, here 10 and 20. The check
    // reads p.position.x.
    shell.send_drop("main", DropEvent{"drop", {"/videos/a.mp4", "/videos/b.flv"}, 10, 20});
    check("a file drop reaches the page with paths and position",
          wait_true(shell, "main",
                    "window.__got.some(([n, p]) => n === 'zntk://drag-drop' && p.type === 'drop' && "
                    "p.paths.join() === '/videos/a.mp4,/videos/b.flv' && p.position.x === 10)",
                    5));

    // Main is hidden first, so the final check can pass only if the second launch shows it again.
    gtk_widget_hide(shell.window("main"));
    // Output is not piped. try_wait_child is polled for up to 30 s, and status stays empty if the
    // spawn failed or the child never ended.
    auto second = zn::process::spawn({fx.zentrik}, zn::process::SpawnOptions{.pipe_stdout = false, .pipe_stderr = false});
    std::optional<zn::process::ExitStatus> status;
    if (second)
        iterate_until([&] { return (status = zn::process::try_wait_child(second->pid)).has_value(); },
                      std::chrono::seconds(30));
    // The detail text stays empty when the spawn succeeded and carries the spawn error otherwise.
    check("a second launch exits 0", status && status->success(), second ? "" : zn::app_error_text(second.error()));
    iterate_until([&] { return visible(shell, "main"); }, std::chrono::seconds(5));
    check("a second launch brings the main window back", visible(shell, "main"));
}

}  // namespace

// Takes the program path as its only argument, and exits 2 without it. It runs every check inside
// the shell's loop and ends with 0 only when no check failed.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <path of zentrik>\n", argv[0]);
        return 2;
    }
    zn::process::ignore_sigpipe();
    Fixture fx = make_fixture(argv[1]);
    // Written before the shell starts, so the media server has a real file to refuse with 403.
    std::ofstream(fx.data / "secrets.json") << R"({"apikey-deepseek": "sk-test"})";
    // A missing video only prints a message. The readyState check then fails instead of the whole
    // run stopping.
    if (!make_video(fx.videos / "讲课 clip.mp4")) std::fprintf(stderr, "could not make the video fixture\n");

    Shell shell(build_app_definition());
    int code = -1;
    // The checks are queued as an idle source, so they run inside the started loop. The heap pair
    // is freed by the destroy callback after the source returns G_SOURCE_REMOVE.
    shell.on_started = [&](Shell& s) {
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
            auto* ctx = static_cast<std::pair<Shell*, Fixture*>*>(data);
            run_checks(*ctx->first, *ctx->second);
            // A page that never answers its close request: the main window still closes, and the program ends.
            eval(*ctx->first, "main", "window.__zntk_close_requested = () => new Promise(() => {}); return true;");
            // The page is set never to answer, so this 200 ms limit is what lets the main window
            // close anyway.
            ctx->first->close_answer_limit = std::chrono::milliseconds(200);
            ctx->first->request_close("main");
            return G_SOURCE_REMOVE;
        }, new std::pair<Shell*, Fixture*>(&s, &fx), [](gpointer data) { delete static_cast<std::pair<Shell*, Fixture*>*>(data); });
    };
    // Blocks until the loop ends, and then returns the exit code this check expects to be 0.
    code = shell.run(argv[0]);
    check("closing the main window quits with code 0, even when its page does not answer", code == 0, "code " + std::to_string(code));
    // A job thread that still reports after the loop ended must not run window work itself.
    bool ran_on_worker = false;
    // Runs after run() has returned, so the loop is gone. The flag stays false if the queued work
    // does not run on the calling thread.
    std::thread([&] { Shell::on_main_thread([&] { ran_on_worker = true; }); }).join();
    check("after the loop has ended, work from another thread is not run on that thread", !ran_on_worker);
    std::printf("%d passed, %d failed\n", passed_count(), failed_count());
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing after the results are printed.
    fs::remove_all(fx.root, ec);
    return failed_count() == 0 ? 0 : 1;
}
