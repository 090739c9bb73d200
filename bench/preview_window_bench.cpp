// The preview window in the real shell on a lecture fixture (original voice, one
// row per spoken sentence): open → first frame playing with nothing cached and
// again with everything cached, a seek outside the buffer → playing again, and
// (with a moment of the source) playing from the row there to the end, counting stalls.
//   usage: zentrik_preview_window_bench <video> <words.json> [source seconds to play from to the end]
// The user's click on the big play button is made as soon as it shows.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/log_setup.hpp"
#include "driver/gui_driver.hpp"
#include "process/child.hpp"
#include "shell/drawing.hpp"

using nlohmann::json;
using namespace zn::gui_test;

namespace {

// One row per sentence: words closer than 0.5 s belong together.
json rows_from_words(const json& words) {
    json rows = json::array();
    json row;
    for (const auto& w : words) {
        double start = w["start"].get<double>(), end = w["end"].get<double>();
        if (!row.is_null() && start - row["end"].get<double>() < 0.5) {
            row["end"] = end;
            row["text"] = row["text"].get<std::string>() + " " + w["text"].get<std::string>();
            continue;
        }
        if (!row.is_null()) rows.push_back(row);
        row = {{"kind", "subtitle"}, {"start", std::max(0.0, start - 0.1)}, {"end", end}, {"text", w["text"]}, {"enabled", true}};
    }
    if (!row.is_null()) rows.push_back(row);
    for (auto& r : rows) r["end"] = r["end"].get<double>() + 0.15;
    return rows;
}

// From the start, or from the row nearest to a moment of the source.
json preview_args(const std::string& video, const json& rows, double start_orig) {
    return {{"videoPath", video}, {"timeline", rows}, {"subsA", json::array()}, {"voiceSource", "edge_tts"},
            {"voiceMode", "original"}, {"voiceId", ""}, {"burnSubs", true}, {"denoiseOutput", false},
            {"startTime", 0.0}, {"startOrig", start_orig}};
}

constexpr auto kSettle = std::chrono::seconds(3);

// In the preview page: clicks the big play button as soon as it shows, notes
// when the picture first moves after a mark, and keeps a timeline of what the
// page meets on the way (events, fetches, appends, the element's events).
constexpr const char* kWatch = R"(
    window.__bench = { clickAt: 0, movingAt: 0, stalls: 0, done: false, trace: [] };
    const mark = (what) => window.__bench.trace.push([what, Date.now()]);
    const v = () => document.querySelector('video');
    const clickWhenShown = () => {
        const b = window.__bench;
        const button = document.querySelector('.big-play');
        if (button && !b.clickAt && b.armed) { b.clickAt = Date.now(); mark('play button shown, clicked'); button.click(); }
    };
    new MutationObserver(clickWhenShown).observe(document.body, { childList: true, subtree: true });
    const tick = () => {
        const b = window.__bench;
        clickWhenShown();
        const el = v();
        if (el && b.armed && !b.movingAt && !el.paused && el.currentTime > b.from + 0.04) { b.movingAt = Date.now(); mark('moving'); }
        requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    document.addEventListener('waiting', () => { if (window.__bench.movingAt) window.__bench.stalls++; }, true);
    for (const name of ['loadedmetadata', 'loadeddata', 'canplay', 'canplaythrough', 'play', 'playing', 'waiting', 'seeking', 'seeked'])
        document.addEventListener(name, () => mark(`video ${name} (readyState ${v()?.readyState})`), true);
    const fetched = window.fetch;
    window.fetch = async (...a) => {
        const name = String(a[0]).split('/').pop();
        mark(`fetch ${name}`);
        const r = await fetched(...a);
        const body = await r.arrayBuffer();
        mark(`fetched ${name} (${body.byteLength} bytes)`);
        return new Response(body, { status: r.status, headers: r.headers });
    };
    // The media pipeline: when its source is made, set and opened, and every
    // spell the page's thread was held (WebKitGTK builds the pipeline on it).
    const Source = window.MediaSource;
    window.MediaSource = class extends Source {
        constructor() {
            super();
            mark('MediaSource made');
            this.addEventListener('sourceopen', () => mark('sourceopen'), { once: true });
        }
    };
    const src = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src');
    Object.defineProperty(HTMLMediaElement.prototype, 'src', { ...src, set(value) {
        const t = Date.now();
        src.set.call(this, value);
        mark(`video src set (${Date.now() - t} ms)`);
    } });
    let beat = Date.now();
    setInterval(() => {
        const now = Date.now();
        if (now - beat > 150) mark(`page thread held ${now - beat - 50} ms`);
        beat = now;
    }, 50);
    const append = SourceBuffer.prototype.appendBuffer;
    SourceBuffer.prototype.appendBuffer = function (bytes) {
        mark(`appendBuffer at ${this.timestampOffset.toFixed(2)}`);
        this.addEventListener('updateend', () => mark('updateend'), { once: true });
        return append.call(this, bytes);
    };
    try {
        const door = window.webkit.messageHandlers.invoke;
        const post = door.postMessage.bind(door);
        door.postMessage = async (m) => {
            const cmd = JSON.parse(m).cmd;
            if (cmd === 'set_preview_pos') return post(m);
            mark(`invoke ${cmd}`);
            const r = await post(m);
            mark(`answered ${cmd}`);
            return r;
        };
    } catch { /* without the commands in the timeline */ }
    const deliver = window.__zntk_event;
    window.__zntk_event = (n, p) => {
        const b = window.__bench;
        if (n === 'preview://done') b.done = true;
        if (n === 'preview://plan' && !b.planAt) { b.planAt = Date.now(); b.want = p.start_index; b.planLen = p.segs.length; b.durs = {}; }
        if (n === 'preview://seg' && b.durs) b.durs[p.index] = p.dur;
        if (n === 'preview://seg' && b.armed && !b.segAt && p.index === b.want) b.segAt = Date.now();
        if (n.startsWith('preview://')) mark(n + (n === 'preview://seg' ? ` ${p.index}` : ''));
        deliver(n, p);
    };
    return true;)";

// With ZNTK_BENCH_TRACE set: the page's timeline from t0 on.
void print_trace(const json& bench, double t0) {
    if (!std::getenv("ZNTK_BENCH_TRACE")) return;
    for (const auto& m : bench.value("trace", json::array()))
        std::printf("    %7.3f s  %s\n", (m[1].get<double>() - t0) / 1000.0, m[0].get<std::string>().c_str());
}

// Where the time went: the back end's plan and the first wanted segment, then the page.
void report_parts(Shell& shell, double t0) {
    json b = parse(eval(shell, "preview", "return window.__bench;"));
    auto at = [&](const char* key) { return b.value(key, 0.0) > 0 ? (b.value(key, 0.0) - t0) / 1000.0 : -1.0; };
    std::printf("  (plan at %.2f s, wanted segment at %.2f s, click at %.2f s, moving at %.2f s)\n", at("planAt"),
                at("segAt"), at("clickAt"), at("movingAt"));
    print_trace(b, t0);
}

double open_to_playing(Shell& shell, const std::string& video, const json& rows, double start_orig) {
    eval(shell, "preview", "window.__bench = { ...window.__bench, trace: [], armed: false, clickAt: 0, movingAt: 0, stalls: 0, from: 1e9, done: false, planAt: 0, segAt: 0, want: -1 }; return true;");
    std::string t0 = eval(shell, "main", R"(
        const t = Date.now();
        await window.webkit.messageHandlers.invoke.postMessage(m);
        return t;)",
                          {{"m", json{{"cmd", "open_preview_window"}, {"args", {{"args", preview_args(video, rows, start_orig)}}}}.dump()}});
    // The first "moving" counts from the video's time when the player has its first data.
    wait_true(shell, "preview", "document.querySelector('video')", 10);
    eval(shell, "preview", "window.__bench.from = 0; window.__bench.armed = true; return true;");
    if (!wait_true(shell, "preview", "window.__bench.movingAt", 120)) return -1;
    eval(shell, "preview", "window.__bench.from = document.querySelector('video').currentTime; return true;");
    report_parts(shell, std::stod(t0));
    return (std::stod(eval(shell, "preview", "return window.__bench.movingAt;")) - std::stod(t0)) / 1000.0;
}

void close_preview(Shell& shell) {
    eval(shell, "preview", "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })); return true;");
    iterate_until([&] { return visible(shell, "main") && !visible(shell, "preview"); }, std::chrono::seconds(10));
}

double seek_to_playing(Shell& shell, double fraction) {
    std::string t0 = eval(shell, "preview", R"(
        const bar = document.querySelector('.seekbar');
        const r = bar.getBoundingClientRect();
        const x = r.x + 10 + (r.width - 20) * Number(f);
        const at = { bubbles: true, clientX: x, clientY: r.y + 8, pointerId: 1 };
        window.__bench.movingAt = 0;
        window.__bench.from = 1e9;
        window.__bench.trace = [];
        const t = Date.now();
        bar.dispatchEvent(new PointerEvent('pointerdown', at));
        bar.dispatchEvent(new PointerEvent('pointerup', at));
        window.__bench.from = document.querySelector('video').currentTime;
        return t;)",
                              {{"f", std::to_string(fraction)}});
    if (!wait_true(shell, "preview", "window.__bench.movingAt", 60)) return -1;
    print_trace(parse(eval(shell, "preview", "return window.__bench;")), std::stod(t0));
    return (std::stod(eval(shell, "preview", "return window.__bench.movingAt;")) - std::stod(t0)) / 1000.0;
}

void run(Shell& shell, const std::string& video, const json& rows, double tail_from) {
    wait_true(shell, "preview", "window.__zntk_event && document.querySelector('#app').children.length");
    eval(shell, "preview", kWatch);
    shell.media()->allow_folder(std::filesystem::path(video).parent_path());
    std::printf("rows: %zu\n", rows.size());
    // A user opens the preview seconds after the program started, not while its
    // start-up work (tool checks, the main page) still holds the cores.
    iterate_until([] { return false; }, kSettle);
    if (tail_from < 0) {
        std::printf("open -> first frame playing, nothing cached: %.2f s\n", open_to_playing(shell, video, rows, 0));
        iterate_until([] { return false; }, std::chrono::seconds(2));
        std::printf("seek outside the buffer -> playing again: %.2f s\n", seek_to_playing(shell, 0.8));
        // Let the first session finish every segment (the cache), then open again.
        bool done = wait_true(shell, "preview", "window.__bench.done", 400);
        std::printf("first session done: %s\n", done ? "yes" : "no");
        close_preview(shell);
        std::printf("open -> first frame playing, everything cached: %.2f s\n", open_to_playing(shell, video, rows, 0));
        close_preview(shell);
        return;
    }
    double first = open_to_playing(shell, video, rows, tail_from);
    std::printf("open at the row nearest %.0f s of the source -> first frame playing: %.2f s\n", tail_from, first);
    eval(shell, "preview", "window.__bench.stalls = 0; window.__bench.startedAt = Date.now(); window.__bench.trace = []; return true;");
    // The end of the last segment: the stream itself ends only once the session
    // has made every segment, the ones before the start too.
    constexpr const char* kAtTheEnd = R"((() => {
        const b = window.__bench, v = document.querySelector('video');
        if (v.ended) return true;
        let sum = 0;
        for (let i = b.want; i < b.planLen; i++) { if (!(i in b.durs)) return false; sum += b.durs[i]; }
        return v.currentTime >= sum - 0.1;
    })())";
    bool ended = wait_true(shell, "preview", kAtTheEnd, 60 * 15);
    json bench = parse(eval(shell, "preview", "return window.__bench;"));
    print_trace(bench, bench.value("startedAt", 0.0));
    std::printf("  (%s)\n", eval(shell, "preview", "return document.querySelector('.status').textContent;").c_str());
    std::printf("played to the end: %s, stalls after the start: %s, wall %.1f s, video at %s\n", ended ? "yes" : "no",
                eval(shell, "preview", "return window.__bench.stalls;").c_str(),
                (std::stod(eval(shell, "preview", "return Date.now();")) -
                 std::stod(eval(shell, "preview", "return window.__bench.startedAt;"))) / 1000.0,
                eval(shell, "preview", "return document.querySelector('video').currentTime;").c_str());
    close_preview(shell);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <video> <words.json> [start seconds]\n", argv[0]);
        return 2;
    }
    zn::process::ignore_sigpipe();
    zn::shell::choose_page_drawing();  // as the program itself does
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string video = std::filesystem::absolute(argv[1]).string();
    json words = json::parse(std::ifstream(argv[2]));
    json rows = rows_from_words(words);
    double tail_from = argc > 3 ? std::stod(argv[3]) : -1;
    Shell shell(zn::shell::build_app_definition());
    shell.on_started = [&](Shell&) {
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        }, new std::function<void()>([&] {
            run(shell, video, rows, tail_from);
            shell.request_close("main");
        }), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    };
    // Ended as the program ends: a session still cutting may log on its way out.
    zn::app::end_process(shell.run("zentrik"));
}
