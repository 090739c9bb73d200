#!/usr/bin/env bash
# Original-voice render against one straight ffmpeg pass that cuts the same kept
# spans and burns the same subtitles, side by side in one run.
# Makes a lecture-like fixture (short spoken sentences with pauses under a
# moving test picture) once into a cache folder, seeds its recognition cache,
# answers the chat model from a local stand-in (one subtitle row per spoken
# sentence), renders it headlessly twice (fresh, then with every piece cached)
# and prints the wall times, both ratios with the kept rows, the load average
# and where each render spent its time.
# usage: bench/render_original.sh [minutes] [WIDTHxHEIGHT] [fixture folder]
#   defaults: 3 1280x720 ${ZNTK_BENCH_DATA:-$HOME/.cache/zentrik-bench}
#   (run by hand; needs ffmpeg, espeak-ng, python3)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
minutes="${1:-3}"
size="${2:-1280x720}"
data="${3:-${ZNTK_BENCH_DATA:-$HOME/.cache/zentrik-bench}}"
bin="$(bench_binary)"

fixture="$(bench_fixture_dir "$data" "$minutes" "$size")"
bench_fixture "$fixture" "$minutes" "$size"
bench_workspace "$data"
bench_place_video "$fixture"
bench_start_chat
work="$BENCH_WORK" video="$BENCH_VIDEO"

run_render() {
    ZNTK_LOG=debug "$bin" -v "$video" -m original -w medium --gap 0 --burn-subs true -o "$work/out" \
        >"$work/render$1.log" 2>&1 || { tail -20 "$work/render$1.log"; exit 1; }
}
load0=$(bench_load)
t0=$(bench_now); run_render 1; t1=$(bench_now)
cp "$work/v/lecture_原声.srt" "$work/subs.srt"
run_render 2; t2=$(bench_now)

# The same kept spans (read back from the render's own cutting runs), cut, joined
# and subtitled by one ffmpeg run (sound kept by whole decoded frames).
rows=$(python3 - "$work/render1.log" "$work/filter.txt" "$work/subs.srt" <<'PY'
import re, sys
spans = []
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if "exec ffmpeg/ffprobe" not in line or "argv=" not in line or "-filter_complex" not in line:
        continue
    argv = re.findall(r'"((?:[^"\\]|\\.)*)"', line.split("argv=", 1)[1])
    seek = float(argv[argv.index("-ss") + 1])
    graph = argv[argv.index("-filter_complex") + 1]
    for m in re.finditer(r"\[pa\d+\]atrim=start=([0-9.e-]+):end=([0-9.e-]+)", graph):
        # The piece's sound starts one AAC frame (1024 samples at 44.1 kHz) after the piece and reads 0.05 s more.
        spans.append((seek + float(m.group(1)) - 1024 / 44100, seek + float(m.group(2)) - 0.05))
spans.sort()
merged = []
for s, e in spans:
    if merged and s <= merged[-1][1]:
        merged[-1][1] = max(merged[-1][1], e)
    else:
        merged.append([s, e])
# One select over all spans keeps the pass linear in the source's length; it
# finds a frame's span by halving the sorted spans (lazy if()), so a frame
# costs a dozen comparisons rather than one per row, and the nesting stays
# within the expression reader's limit.
def search(lo, hi):
    if hi - lo == 1:
        return f"between(t\\,{merged[lo][0]:.6f}\\,{merged[lo][1]:.6f})"
    mid = (lo + hi) // 2
    return f"if(lt(t\\,{merged[mid][0]:.6f})\\,{search(lo, mid)}\\,{search(mid, hi)})"
keep = search(0, len(merged))
subs = sys.argv[3].replace("\\", "/").replace(":", "\\\\:").replace("'", "\\\\\\'")
open(sys.argv[2], "w").write(f"[0:v]select={keep},setpts=N/FRAME_RATE/TB,subtitles={subs}[v];"
                             f"[0:a]aselect={keep},asetpts=N/SR/TB[a]")
print(len(spans))
PY
)
t3=$(bench_now)
ffmpeg -v error -y -i "$video" -filter_complex_script "$work/filter.txt" -map "[v]" -map "[a]" \
    -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -b:a 192k "$work/single.mp4"
t4=$(bench_now)
load1=$(bench_load)

python3 - "$t0" "$t1" "$t2" "$t3" "$t4" "$work/out/lecture_原声.mp4" "$rows" <<'PY'
import json, subprocess, sys
t0, t1, t2, t3, t4 = map(float, sys.argv[1:6])
rows = int(sys.argv[7])
render, cached, single = t1 - t0, t2 - t1, t4 - t3
probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", sys.argv[6]],
                                  capture_output=True, text=True).stdout)
lengths = {s["codec_type"]: float(s["duration"]) for s in probe["streams"]}
print(f"first render (phase 1 from cache + original-voice render): {render:.2f} s")
print(f"second render (every piece cached):                      {cached:.2f} s")
print(f"straight ffmpeg pass (same spans, same subtitles):        {single:.2f} s")
print(f"ratio first render / straight pass:                      {render / single:.2f}  (target <= 1.30)  kept rows {rows}")
print(f"ratio cached render / straight pass:                     {cached / single:.2f}  (target <= 0.15)  kept rows {rows}")
print(f"output picture {lengths.get('video', 0):.3f} s, sound {lengths.get('audio', 0):.3f} s")
PY
echo "load average (1, 5, 15 min) before: $load0  after: $load1"
echo "first render by stage:"; bench_stage_times "$work/render1.log"
echo "second render by stage:"; bench_stage_times "$work/render2.log"
