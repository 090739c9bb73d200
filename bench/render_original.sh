#!/usr/bin/env bash
# Original-voice render against the physical floor: one straight ffmpeg pass that
# re-encodes as much of the source as the output holds, at the same size with
# the same subtitles burnt in, side by side in one run.
# Makes a lecture-like fixture (short spoken sentences with pauses under a
# moving test picture) once into a cache folder, seeds its recognition cache,
# answers the chat model from a local stand-in (one subtitle row per spoken
# sentence), renders it headlessly twice (fresh, then with every piece cached)
# and prints the wall times and peak memory (summed over the program and its
# ffmpeg runs, resident and proportional: bench/measure.py) of both renders and the floor, the ratios, the load average and
# where each render spent its time.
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
    ZNTK_LOG=debug bench_measured "render$1" "$bin" -v "$video" -m original -w medium --gap 0 --burn-subs true \
        -o "$work/out" >"$work/render$1.log" 2>&1 || { tail -20 "$work/render$1.log"; exit 1; }
}
load0=$(bench_load)
run_render 1
cp "$work/v/lecture_原声.srt" "$work/subs.srt"
run_render 2
rows=$(grep -o "片段处理完成：共 [0-9]* 段" "$work/render2.log" | head -1 | tr -dc '0-9')
bench_floor_pass "$work/out/lecture_原声.mp4" "$work/subs.srt" "$work/single.mp4"
load1=$(bench_load)

python3 - "$(bench_figures render1)" "$(bench_figures render2)" "$(bench_figures floor)" \
    "$work/out/lecture_原声.mp4" "$rows" <<'PY'
import json, subprocess, sys
(render, render_mem, render_pss), (cached, cached_mem, cached_pss), (floor, floor_mem, floor_pss) = (
    map(float, a.split()) for a in sys.argv[1:4])
rows = int(sys.argv[5])
probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", sys.argv[4]],
                                  capture_output=True, text=True).stdout)
lengths = {s["codec_type"]: float(s["duration"]) for s in probe["streams"]}
print(f"first render (phase 1 from cache + original-voice render): {render:.2f} s, peak {render_mem:.0f} MiB (proportional {render_pss:.0f})")
print(f"second render (every piece cached):                      {cached:.2f} s, peak {cached_mem:.0f} MiB (proportional {cached_pss:.0f})")
print(f"straight pass (the floor: as much source as the output): {floor:.2f} s, peak {floor_mem:.0f} MiB (proportional {floor_pss:.0f})")
print(f"ratio first render / floor:  {render / floor:.2f}  (target <= 1.30)  kept rows {rows}")
print(f"ratio cached render / floor: {cached / floor:.2f}  (target <= 0.15)")
print(f"ratio peak memory render / floor: {render_mem / floor_mem:.2f} resident,"
      f" {render_pss / floor_pss:.2f} proportional  (target <= 2.00)")
print(f"output picture {lengths.get('video', 0):.3f} s, sound {lengths.get('audio', 0):.3f} s")
PY
echo "load average (1, 5, 15 min) before: $load0  after: $load1"
echo "first render by stage:"; bench_stage_times "$work/render1.log"
echo "second render by stage:"; bench_stage_times "$work/render2.log"
