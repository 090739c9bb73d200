// The preview's subtitle against the render's, in the real shell with the real
// back end: a 1280x720 lecture of twelve rows in the default style, rendered
// with its subtitles burnt, then previewed and paused inside a sentence at two
// window sizes. The overlay's line lies where the render burns it, nothing
// else covers the picture, the family resolves to one face in the page as in
// the burn, and playback that reaches the plan's end ends.
// With ZNTK_SHOTS set, screenshots of the window go there.
//
//   xvfb-run -a dbus-run-session -- zentrik_gui_preview_overlay <path of zentrik>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/gui_driver.hpp"
#include "process/child.hpp"

using namespace zn::gui_test;

namespace {

constexpr int kRows = 12;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The burnt line and the overlay's may differ by this much of the picture's height.
constexpr double kTolerance = 0.02;

std::string row_text(int k) { return "第" + std::to_string(k) + "句讲解 lecture"; }

json timeline() {
    json rows = json::array();
    for (int k = 0; k < kRows; ++k) {
        double start = 0.3 + 1.5 * k;
        rows.push_back({{"kind", "subtitle"}, {"start", start}, {"end", start + 1.2},
                        {"text", row_text(k)}, {"enabled", true}});
    }
    return rows;
}

json preview_args(const fs::path& video, int start_row) {
    json rows = timeline();
    return {{"videoPath", video.string()}, {"timeline", rows}, {"subsA", json::array()}, {"voiceSource", "edge_tts"},
            {"voiceMode", "original"}, {"voiceId", ""}, {"burnSubs", true}, {"denoiseOutput", false},
            {"startTime", 0.0}, {"startOrig", rows[start_row]["start"]}};
}

// A grey picture with a white grid (no yellow anywhere) and a steady tone.
bool make_lecture(const fs::path& path) {
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    auto made = zn::process::run_capture(
        {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         "color=c=0x707070:s=" + size + ":r=25:d=19,drawgrid=w=80:h=80:t=3:c=white", "-f", "lavfi", "-i",
         "sine=frequency=330:duration=19", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a",
         "aac", "-shortest", path.string()});
    return made && made->status.success();
}

// One decoded picture at `seconds`, scaled to width x height, as RGB rows.
std::string decoded_rgb(const fs::path& video, double seconds, int width, int height) {
    auto run = zn::process::run_capture({"ffmpeg", "-loglevel", "error", "-ss", std::to_string(seconds), "-i",
                                         video.string(), "-frames:v", "1", "-vf",
                                         "scale=" + std::to_string(width) + ":" + std::to_string(height), "-f",
                                         "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (!run || !run->status.success() || run->out.size() != static_cast<std::size_t>(width) * height * 3) return {};
    return run->out;
}

// With ZNTK_SHOTS set, the render's picture at `seconds` goes there too, to be
// looked at beside the window's.
void shot_of_render(const fs::path& video, double seconds, const std::string& name) {
    const char* dir = std::getenv("ZNTK_SHOTS");
    if (!dir) return;
    zn::process::run_capture({"ffmpeg", "-loglevel", "error", "-y", "-ss", std::to_string(seconds), "-i",
                              video.string(), "-frames:v", "1", (fs::path(dir) / (name + ".png")).string()});
}

struct Rows {
    int top = -1, bottom = -1;
};

// The rows of bright yellow glyphs (the burnt subtitle) in a picture.
Rows yellow_rows(const std::string& rgb, int width, int height) {
    Rows rows;
    for (int y = 0; y < height; ++y) {
        int count = 0;
        for (int x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(&rgb[(static_cast<std::size_t>(y) * width + x) * 3]);
            if (p[0] > 170 && p[1] > 170 && p[2] < 110) ++count;
        }
        if (count >= 2) {
            if (rows.top < 0) rows.top = y;
            rows.bottom = y;
        }
    }
    return rows;
}

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    bool contains(double px, double py, double margin) const {
        return px >= x - margin && px <= x + w + margin && py >= y - margin && py <= y + h + margin;
    }
};

Box box_of(const json& r) {
    if (!r.is_object()) return {};
    return {r.value("x", 0.0), r.value("y", 0.0), r.value("width", 0.0), r.value("height", 0.0)};
}

// The video fitted into the stage with its aspect ratio kept, centred.
Box picture_in(const Box& stage, double vw, double vh) {
    bool wider = stage.w / stage.h > vw / vh;
    double h = wider ? stage.h : stage.w * vh / vw;
    double w = wider ? stage.h * vw / vh : stage.w;
    return {stage.x + (stage.w - w) / 2, stage.y + (stage.h - h) / 2, w, h};
}

// What the page shows of the paused preview.
constexpr const char* kLayout = R"(
    const rect = (el) => { if (!el) return null; const r = el.getBoundingClientRect();
        return { x: r.x, y: r.y, width: r.width, height: r.height }; };
    const v = document.querySelector('video');
    return { stage: rect(document.querySelector('.stage')), line: rect(document.querySelector('.subtitle-overlay .line')),
             overlay: rect(document.querySelector('.subtitle-overlay')), play: rect(document.querySelector('.big-play')),
             text: document.querySelector('.subtitle-overlay .line')?.textContent ?? '', vw: v.videoWidth, vh: v.videoHeight,
             time: v.currentTime, hint: getComputedStyle(document.querySelector('.hint')).opacity };)";

// Announced segments in index order: {index, path, start on the output timeline, dur}.
constexpr const char* kSegments = R"(
    const plan = window.__got.find(([n]) => n === 'preview://plan')[1];
    const segs = new Map(window.__got.filter(([n]) => n === 'preview://seg').map(([, p]) => [p.index, p]));
    let at = 0;
    return plan.segs.map((s) => { const seg = segs.get(s.index); const dur = seg ? seg.dur : s.dur;
        const out = { index: s.index, path: seg ? seg.path : '', start: at, dur }; at += dur; return out; });)";

// Presses and releases the seek bar at output time t.
constexpr const char* kSeekTo = R"(
    const bar = document.querySelector('.seekbar');
    const r = bar.getBoundingClientRect();
    const x = r.x + 10 + (r.width - 20) * Number(t) / Number(total);
    const at = { bubbles: true, clientX: x, clientY: r.y + r.height / 2, pointerId: 7 };
    bar.dispatchEvent(new PointerEvent('pointerdown', at));
    bar.dispatchEvent(new PointerEvent('pointerup', at));
    return true;)";

// From here on the page hears of the segments before `start` and of the
// session's end only at window.__release(); everything else goes through, and
// window.__got keeps what the page heard.
constexpr const char* kHoldBeforeStart = R"(
    window.__got.length = 0;
    window.__held = [];
    const deliver = window.__zntk_event;
    window.__zntk_event = (n, p) => {
        if ((n === 'preview://seg' && p.index < Number(start)) || n === 'preview://done') window.__held.push([n, p]);
        else deliver(n, p);
    };
    window.__release = () => {
        window.__zntk_event = deliver;
        for (const [n, p] of window.__held.splice(0)) deliver(n, p);
    };
    return true;)";

void resize_preview(Shell& shell, int width, int height) {
    gtk_window_resize(GTK_WINDOW(shell.window("preview")), width, height);
    iterate_until([] { return false; }, std::chrono::milliseconds(600));
}

// The family in the page: "PingFang SC" alone lays out a Latin and a Chinese
// line as Noto Sans CJK SC does (the face the burn takes), not as the default
// face a family without a match falls back to.
void check_page_face(Shell& shell) {
    json widths = parse(eval(shell, "preview", R"(
        const width = (family, text) => {
            const s = document.createElement('span');
            s.style.setProperty('position', 'absolute');
            s.style.setProperty('white-space', 'nowrap');
            s.style.setProperty('font-weight', 'bold');
            s.style.setProperty('font-size', '48px');
            s.style.setProperty('font-family', family);
            s.textContent = text;
            document.body.appendChild(s);
            const w = s.getBoundingClientRect().width;
            s.remove();
            return w;
        };
        return ['Hello lecture 42', '第三句讲解 ok'].map((text) =>
            ['"PingFang SC"', '"Noto Sans CJK SC"', '"DejaVu Sans"'].map((f) => width(f, text)));)"));
    const char* names[] = {"a Latin line", "a Chinese line"};
    for (std::size_t k = 0; k < 2; ++k) {
        bool ok = widths.is_array() && widths.size() == 2 && widths[k][0].get<double>() > 0 &&
                  std::abs(widths[k][0].get<double>() - widths[k][1].get<double>()) < 0.5 &&
                  std::abs(widths[k][0].get<double>() - widths[k][2].get<double>()) > 2;
        check(std::string("the page sets ") + names[k] + " of \"PingFang SC\" in Noto Sans CJK SC", ok, widths.dump());
    }
}

struct Frame {
    Box picture, line, overlay, play;
    double scale = 0, time = 0;
    std::string text;
};

Frame read_frame(Shell& shell) {
    json l = parse(eval(shell, "preview", kLayout));
    Frame f;
    if (!l.is_object() || !l["stage"].is_object()) return f;
    double vw = l.value("vw", 0.0), vh = l.value("vh", 0.0);
    if (vw <= 0 || vh <= 0) return f;
    f.picture = picture_in(box_of(l["stage"]), vw, vh);
    f.scale = f.picture.h / vh;
    f.line = box_of(l["line"]);
    f.overlay = box_of(l["overlay"]);
    f.play = box_of(l["play"]);
    f.time = l.value("time", 0.0);
    f.text = l.value("text", "");
    return f;
}

// Pixels of the picture outside the overlay and the big play button, against
// the segment's own picture there: the share that differs.
double differing_share(const Pixels& shown, const Frame& f, const std::string& segment) {
    const int pw = static_cast<int>(std::lround(f.picture.w)), ph = static_cast<int>(std::lround(f.picture.h));
    int sampled = 0, differing = 0;
    // Between the grid's lines, where a picture scaled a little differently still agrees.
    for (int gy = 0; gy < 18; ++gy) {
        for (int gx = 0; gx < 32; ++gx) {
            double sx = f.picture.x + f.picture.w * (gx + 0.5) / 32.0, sy = f.picture.y + f.picture.h * (gy + 0.5) / 18.0;
            if (f.overlay.contains(sx, sy, 12) || f.play.contains(sx, sy, 8)) continue;
            int x = static_cast<int>(sx), y = static_cast<int>(sy);
            int px = std::clamp(static_cast<int>(sx - f.picture.x), 0, pw - 1);
            int py = std::clamp(static_cast<int>(sy - f.picture.y), 0, ph - 1);
            if (x < 0 || y < 0 || x >= shown.width || y >= shown.height) continue;
            const auto* a = shown.at(x, y);
            const auto* b = reinterpret_cast<const unsigned char*>(&segment[(static_cast<std::size_t>(py) * pw + px) * 3]);
            int diff = 0;
            for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(int(a[c]) - int(b[c])));
            ++sampled;
            if (diff > 40) ++differing;
        }
    }
    return sampled ? static_cast<double>(differing) / sampled : 1.0;
}

// Paused inside row `row` at this window size: the overlay's line against the
// render's burnt line, the rest of the picture against the segment's.
void check_paused(Shell& shell, const fs::path& render, int row, int width, int height) {
    const std::string at = " (window " + std::to_string(width) + "x" + std::to_string(height) + ")";
    resize_preview(shell, width, height);
    json segs = parse(eval(shell, "preview", kSegments));
    double sum = 0;
    for (const auto& s : segs) sum += s["dur"].get<double>();
    const json& seg = segs[row];
    double t = seg["start"].get<double>() + seg["dur"].get<double>() * 0.5;
    eval(shell, "preview", kSeekTo, {{"t", std::to_string(t)}, {"total", std::to_string(sum)}});
    bool shown = wait_true(shell, "preview",
                           "document.querySelector('.subtitle-overlay .line')?.textContent === '" + row_text(row) +
                               "' && document.querySelector('video').readyState >= 2 && "
                               "getComputedStyle(document.querySelector('.hint')).opacity === '0'",
                           20);
    check("paused inside row " + std::to_string(row) + ", the overlay shows its text" + at, shown,
          eval(shell, "preview", kLayout));
    if (!shown) return;
    shot(shell, "preview", "overlay-paused-" + std::to_string(width) + "x" + std::to_string(height));
    shot_of_render(render, t, "render-row-" + std::to_string(row));
    Frame f = read_frame(shell);
    Pixels pixels = snapshot(shell, "preview");

    // The burnt line of the same sentence, in video pixels.
    std::string burnt = decoded_rgb(render, t, kWidth, kHeight);
    Rows rows = yellow_rows(burnt, kWidth, kHeight);
    double line_top = (f.line.y - f.picture.y) / f.scale, line_bottom = (f.line.y + f.line.h - f.picture.y) / f.scale;
    double limit = kTolerance * kHeight;
    std::string detail = "overlay line rows " + std::to_string(line_top) + ".." + std::to_string(line_bottom) +
                         ", burnt glyph rows " + std::to_string(rows.top) + ".." + std::to_string(rows.bottom) +
                         ", scale " + std::to_string(f.scale);
    std::printf("# %s%s\n", detail.c_str(), at.c_str());
    check("the overlay's line and the burnt line agree within 2% of the picture's height" + at,
          rows.top >= 0 && std::abs(line_top - rows.top) <= limit && std::abs(line_bottom - rows.bottom) <= limit,
          detail);
    double centre = (f.line.x + f.line.w / 2 - f.picture.x) / f.scale;
    check("the overlay's line is centred on the picture" + at, std::abs(centre - kWidth / 2.0) <= limit,
          std::to_string(centre));

    // Nothing lies over the picture outside the line's box.
    double offset = std::clamp(t - seg["start"].get<double>(), 0.0, seg["dur"].get<double>());
    std::string picture = decoded_rgb(seg["path"].get<std::string>(), offset,
                                      static_cast<int>(std::lround(f.picture.w)),
                                      static_cast<int>(std::lround(f.picture.h)));
    double share = picture.empty() || pixels.empty() ? 1.0 : differing_share(pixels, f, picture);
    check("the picture outside the line's box is the segment's own" + at, share < 0.03,
          std::to_string(share * 100) + "% of the samples differ");

    // Playing, to be looked at beside the render at the same moment (the
    // session started at the first row, so the media's time is the output's).
    if (!std::getenv("ZNTK_SHOTS")) return;
    eval(shell, "preview", "document.querySelector('.big-play').click(); return true;");
    wait_true(shell, "preview", "document.querySelector('video').currentTime > " + std::to_string(t + 0.4), 10);
    double playing = parse(eval(shell, "preview", "return document.querySelector('video').currentTime;")).get<double>();
    shot(shell, "preview", "overlay-playing-" + std::to_string(width) + "x" + std::to_string(height));
    shot_of_render(render, playing, "render-playing-" + std::to_string(width) + "x" + std::to_string(height));
    eval(shell, "preview", "document.querySelector('video').pause(); return true;");
}

void run_checks(Shell& shell, const Fixture& fx) {
    const fs::path video = fx.videos / "讲课 overlay.mp4";
    bool ready = pages_up_recording(shell);
    check("both pages load", ready);
    if (!ready) return;
    shell.media()->allow_folder(video.parent_path());
    check_page_face(shell);

    // The render of the same edit, its subtitles burnt.
    json started = invoke(shell, "main",
                          {{"cmd", "start_phase2_original"},
                           {"args", {{"videoPath", video.string()}, {"timeline", timeline()}, {"burnSubs", true},
                                     {"denoiseOutput", false}}}});
    bool rendered = started.contains("ok") &&
                    wait_true(shell, "main",
                              "window.__got.some(([n, p]) => n === 'phase://finished' && p.output_path)", 240);
    check("the render with burnt subtitles finishes", rendered,
          started.dump() + " " + eval(shell, "main", "return window.__got.filter(([n]) => n.startsWith('phase://'));"));
    if (!rendered) return;
    fs::path render = parse(eval(shell, "main",
                                 "return window.__got.find(([n, p]) => n === 'phase://finished' && p.output_path)[1]"
                                 ".output_path;"))
                          .get<std::string>();

    invoke(shell, "main", {{"cmd", "open_preview_window"}, {"args", {{"args", preview_args(video, 0)}}}});
    bool appended = wait_true(shell, "preview", "document.querySelector('.big-play') && window.__got.filter(([n]) => "
                                                "n === 'preview://seg').length >= 6", 120);
    check("the preview has six segments and waits for play", appended,
          eval(shell, "preview", "return document.querySelector('.status').textContent;"));
    if (!appended) return;
    check_paused(shell, render, 3, 1280, 860);
    check_paused(shell, render, 4, 960, 840);

    // From the ninth row to the end: playback reaching the plan's end ends there
    // while the segments before the start are still missing. Cached by now, they
    // could all come before playback ends, so the page hears of them, and of the
    // session's end, only once the end has been read.
    invoke(shell, "preview", {{"cmd", "finish_preview"}, {"args", json::object()}});
    iterate_until([&] { return visible(shell, "main"); }, std::chrono::seconds(10));
    eval(shell, "preview", kHoldBeforeStart, {{"start", "9"}});
    invoke(shell, "main", {{"cmd", "open_preview_window"}, {"args", {{"args", preview_args(video, 9)}}}});
    wait_true(shell, "preview",
              "window.__got.some(([n, p]) => n === 'preview://plan' && p.start_index === 9) && "
              "document.querySelector('.big-play')",
              60);
    eval(shell, "preview", "document.querySelector('.big-play').click(); return true;");
    bool ended = wait_true(shell, "preview", "document.querySelector('video').ended && document.querySelector('.big-play')"
                                             " && !document.querySelector('.loading')", 40);
    json end = parse(eval(shell, "preview", R"(
        const head = document.querySelector('.seekbar .head').getBoundingClientRect();
        const track = document.querySelector('.seekbar .track').getBoundingClientRect();
        return { gap: Math.abs(head.x + head.width / 2 - track.right),
                 status: document.querySelector('.status').textContent,
                 before_start: window.__got.filter(([n, p]) => n === 'preview://seg' && p.index < 9).length,
                 done: window.__got.some(([n]) => n === 'preview://done') };)"));
    check("playback reaching the plan's end ends while the segments before the start are missing: the big play "
          "button, the position at the end",
          ended && end.value("gap", 99.0) < 0.5 && end.value("before_start", -1) == 0 && !end.value("done", true),
          end.dump());
    shot(shell, "preview", "overlay-ended");
    eval(shell, "preview", "window.__release(); return true;");
}

}  // namespace

int main(int argc, char** argv) {
    return run_program(argc, argv, run_checks, [](Fixture& fx) {
        if (!make_lecture(fx.videos / "讲课 overlay.mp4")) std::fprintf(stderr, "could not make the video fixture\n");
    });
}
