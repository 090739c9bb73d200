// The preview window in the real shell with the real back end: a lecture-like
// fixture of twelve rows, original voice. The preview plays real segments across
// the joins, each laid where the announced lengths put it; the subtitle line
// sends the main window to its row; closing hands the position back.
// With ZNTK_SHOTS set, screenshots of the window go there.
//
//   xvfb-run -a dbus-run-session -- zentrik_gui_preview <path of zentrik>
#include <cmath>
#include <string>

#include "driver/gui_driver.hpp"
#include "process/child.hpp"

using namespace zn::gui_test;

namespace {

// The page's segment appends: the offset set before each and the buffered end after it.
constexpr const char* kRecordAppends = R"(
    window.__appends = [];
    const realAppend = SourceBuffer.prototype.appendBuffer;
    SourceBuffer.prototype.appendBuffer = function (bytes) {
        const entry = { offset: this.timestampOffset, end: null };
        window.__appends.push(entry);
        this.addEventListener('updateend', () => {
            const b = this.buffered;
            entry.end = b.length ? b.end(b.length - 1) : 0;
        }, { once: true });
        return realAppend.call(this, bytes);
    };
    return true;)";

constexpr int kRows = 12;

// Twelve rows of about a second with the pauses between them cut.
json preview_args(const fs::path& video) {
    // Row k starts at 0.3 + 1.4k and lasts 1.0 + 0.02k s, so the gap that gets cut shrinks from
    // 0.4 s to 0.18 s at k = 11. Because every length differs, a segment laid at the wrong offset
    // changes the sums checked in check_appends. For example, row 3 runs from 4.5 to 5.56.
    json rows = json::array();
    for (int k = 0; k < kRows; ++k) {
        double start = 0.3 + 1.4 * k;
        rows.push_back({{"kind", "subtitle"}, {"start", start}, {"end", start + 1.0 + 0.02 * k},
                        {"text", "第" + std::to_string(k) + "句讲解"}, {"enabled", true}});
    }
    // A startOrig of 0 starts the session at the first row, so the first append is the first
    // segment with a path.
    return {{"videoPath", video.string()}, {"timeline", rows}, {"subsA", json::array()}, {"voiceSource", "edge_tts"},
            {"voiceMode", "original"}, {"voiceId", ""}, {"burnSubs", true}, {"denoiseOutput", false},
            {"startTime", 0.0}, {"startOrig", 0.0}};
}

// Announced lengths in index order from the first appended segment, against the buffered ends.
void check_appends(Shell& shell) {
    // The appends come back in the order the page made them, as recorded by kRecordAppends.
    json appends = parse(eval(shell, "preview", "return window.__appends;"));
    // Announced segments are sorted by index so that the k-th one with a path pairs with the k-th
    // append.
    json segs = parse(eval(shell, "preview",
                           "return window.__got.filter(([n]) => n === 'preview://seg').map(([, p]) => p)"
                           ".sort((a, b) => a.index - b.index);"));
    std::string detail;
    bool ok = appends.is_array() && appends.size() >= 6;
    double sum = 0;
    std::size_t k = 0;
    for (const auto& seg : segs) {
        if (!ok || k >= appends.size()) break;
        // A segment without a path adds neither to the sum nor to k, so it uses up no append.
        if (seg["path"].get<std::string>().empty()) continue;
        // The offset must equal the sum of the lengths before this segment. With lengths 1.0 and
        // 1.02, the second append's offset must be 1.0 and its buffered end 2.02.
        double offset = appends[k]["offset"].get<double>();
        sum += seg["dur"].get<double>();
        // An end still null, because updateend never fired, becomes -1 and so always fails the
        // comparison.
        double end = appends[k]["end"].is_number() ? appends[k]["end"].get<double>() : -1;
        // An offset may be off by at most 1e-6. A buffered end may be off by at most 0.04 s, which
        // is one frame at the fixture's 25 fps.
        if (std::abs(offset - (sum - seg["dur"].get<double>())) > 1e-6 || std::abs(end - sum) > 0.04) {
            ok = false;
            // After a failure, ok is false and the next pass breaks at the top, so detail names
            // the first segment that is out of place.
            detail = "segment " + std::to_string(seg["index"].get<int>()) + ": offset " + std::to_string(offset) +
                     ", buffered to " + std::to_string(end) + ", announced " + std::to_string(sum);
        }
        ++k;
    }
    // Six compared segments means five joins. When nothing failed, the message shows the raw
    // appends.
    check("segments across at least five joins lie where the announced lengths put them (within a frame)",
          ok && k >= 6, detail.empty() ? appends.dump() : detail);
}

void run_checks(Shell& shell, const Fixture& fx) {
    const fs::path video = fx.videos / "讲课 lecture.mp4";
    // If the pages did not load, every later step would only time out, so the run stops here.
    bool ready = pages_up_recording(shell);
    check("both pages load", ready);
    if (!ready) return;
    // The recorder is installed before the window opens so that it sees the very first append.
    eval(shell, "preview", kRecordAppends);
    shell.media()->allow_folder(video.parent_path());

    // The command goes as a JSON string argument m and is parsed in the page. The answer expected
    // is {"ok": null}.
    json opened = parse(eval(shell, "main",
                             "return JSON.parse(await window.webkit.messageHandlers.invoke.postMessage(m));",
                             {{"m", json{{"cmd", "open_preview_window"}, {"args", {{"args", preview_args(video)}}}}.dump()}}));
    check("open_preview_window answers", opened == json{{"ok", nullptr}}, opened.dump());
    check("the preview window replaces the main window", !visible(shell, "main") && visible(shell, "preview"));

    // This counts only appends whose updateend has fired, since their end is no longer null.
    bool appended = wait_true(shell, "preview", "window.__appends.filter((a) => a.end !== null).length >= 6", 90);
    check("the preview appends six real segments", appended,
          eval(shell, "preview", "return document.querySelector('.status').textContent;"));
    check_appends(shell);

    bool button = wait_true(shell, "preview", "document.querySelector('.big-play')", 10);
    check("the big play button shows once data is buffered", button);
    eval(shell, "preview", "document.querySelector('.big-play').click(); return true;");
    // Each row is about a second long, so passing 3.2 s means playback has crossed at least three
    // joins.
    bool played = wait_true(shell, "preview", "document.querySelector('video').currentTime > 3.2", 30);
    check("playback passes 3 s across the joins", played,
          eval(shell, "preview",
               "const v = document.querySelector('video'); return [v.currentTime, v.paused, v.readyState, "
               "document.querySelector('.status').textContent];"));
    // The overlay must show the same text as the subline input, and that text must look like one
    // of the fixture's rows.
    check("the overlay shows the playing segment's text",
          wait_true(shell, "preview",
                    "document.querySelector('.subtitle-overlay .line')?.textContent === "
                    "document.querySelector('.subline input').value && /第\\d+句讲解/.test("
                    "document.querySelector('.subline input').value)",
                    5));
    shot(shell, "preview", "preview-playing");

    // A drag of the overlay's top edge, caught halfway.
    eval(shell, "preview", R"(
        const edge = document.querySelector('.subtitle-overlay .edge.top');
        const r = edge.getBoundingClientRect();
        const at = (y) => ({ bubbles: true, clientX: r.x + r.width / 2, clientY: y, pointerId: 1 });
        edge.dispatchEvent(new PointerEvent('pointerdown', at(r.y + 4)));
        edge.dispatchEvent(new PointerEvent('pointermove', at(r.y - 40)));
        return true;)");
    shot(shell, "preview", "preview-dragging-edge");
    eval(shell, "preview", R"(
        const edge = document.querySelector('.subtitle-overlay .edge.top');
        edge.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerId: 1 }));
        return true;)");

    // The pause, then 100 ms, lets the input settle before its text is matched to a plan segment.
    // If no segment matches, the result is -1, which fails the orig > 0 check below.
    double orig = parse(eval(shell, "preview", R"(
        document.querySelector('video').pause();
        await new Promise((r) => setTimeout(r, 100));
        const text = document.querySelector('.subline input').value;
        const seg = window.__got.find(([n]) => n === 'preview://plan')[1].segs.find((s) => s.text === text);
        return seg ? seg.orig_start : -1;)"))
                      .get<double>();
    eval(shell, "preview", "document.querySelector('.subline').click(); return true;");
    // GTK keeps handling events until the windows have swapped, for at most 10 s.
    iterate_until([&] { return visible(shell, "main") && !visible(shell, "preview"); }, std::chrono::seconds(10));
    check("the subtitle line returns to the main window", visible(shell, "main") && !visible(shell, "preview"));
    check("the main window hears subtitle://locate with the row's source time",
          orig > 0 && wait_true(shell, "main",
                                "window.__got.some(([n, p]) => n === 'subtitle://locate' && Math.abs(p - " +
                                    std::to_string(orig) + ") < 1e-6)",
                                5),
          std::to_string(orig) + " " + eval(shell, "main", "return window.__got.map(([n, p]) => n + ' ' + JSON.stringify(p));"));
    // A position above 3 matches the 3.2 s that playback reached before the subline was clicked.
    check("the main window hears preview://closed with the position reached",
          wait_true(shell, "main", "window.__got.some(([n, p]) => n === 'preview://closed' && p > 3)", 5),
          eval(shell, "main", "return window.__got.filter(([n]) => n === 'preview://closed');"));
    check("the preview window's media is released",
          wait_true(shell, "preview", "!document.querySelector('video') || !document.querySelector('video').src", 5));

    // Again, from the fourth row, closed with the window's own close button while playing.
    json args = preview_args(video);
    // This is row 3's start, 4.5 s on the source timeline.
    args["startOrig"] = args["timeline"][3]["start"];
    // The preview page stays loaded because the window is only hidden. Clearing both pages'
    // records means the checks below see only the second session's events.
    eval(shell, "preview", "window.__appends.length = 0; window.__got.length = 0; return true;");
    eval(shell, "main", "window.__got.length = 0; return true;");
    eval(shell, "main", "return JSON.parse(await window.webkit.messageHandlers.invoke.postMessage(m));",
         {{"m", json{{"cmd", "open_preview_window"}, {"args", {{"args", args}}}}.dump()}});
    check("a second preview starts at the row asked for",
          wait_true(shell, "preview",
                    "window.__got.some(([n, p]) => n === 'preview://plan' && p.start_index === 3) && "
                    "document.querySelector('.subline input').value === '第3句讲解'",
                    30));
    wait_true(shell, "preview", "document.querySelector('.big-play')", 30);
    eval(shell, "preview", "document.querySelector('.big-play').click(); return true;");
    // The threshold for the closed position stays at 3, although this session plays only past 0.5
    // s from row 3.
    wait_true(shell, "preview", "document.querySelector('video').currentTime > 0.5", 20);
    // The window is closed the way its own close button would close it.
    shell.request_close("preview");
    iterate_until([&] { return visible(shell, "main") && !visible(shell, "preview"); }, std::chrono::seconds(10));
    // A non-null view shows that the window was hidden, not destroyed.
    check("the window's close button returns to the main window and the preview is only hidden",
          visible(shell, "main") && !visible(shell, "preview") && shell.view("preview") != nullptr);
    check("the position reached is handed back",
          wait_true(shell, "main", "window.__got.some(([n, p]) => n === 'preview://closed' && p > 3)", 5),
          eval(shell, "main", "return window.__got.filter(([n]) => n === 'preview://closed');"));
}

// An 18 s lecture-like video at 640x360 with a steady tone.
bool make_lecture(const fs::path& path) {
    // The last row ends at 0.3 + 15.4 + 1.22 = 16.92 s, so all twelve rows fall inside the 18 s
    // video.
    auto made = zn::process::run_capture({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=size=640x360:rate=25:duration=18", "-f", "lavfi", "-i",
                                          "sine=frequency=330:duration=18", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                          "-c:a", "aac", "-shortest", path.string()});
    // made is empty when ffmpeg could not be started at all.
    return made && made->status.success();
}

}  // namespace

int main(int argc, char** argv) {
    // A failed fixture is only reported here. The checks still run and then fail on the missing
    // video.
    return run_program(argc, argv, run_checks, [](Fixture& fx) {
        if (!make_lecture(fx.videos / "讲课 lecture.mp4")) std::fprintf(stderr, "could not make the video fixture\n");
    });
}
