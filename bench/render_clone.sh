#!/usr/bin/env bash
# Synthesized-voice render against the physical floor: one straight ffmpeg pass
# that re-encodes as much of the source as the output holds, at the same size
# with the same subtitles burnt in and the spoken sentences as its sound, side
# by side in one run.
# Makes the lecture-like fixture of bench/lib.sh once into a cache folder, seeds
# its recognition cache, answers the chat model and the speech synthesis (the
# user-given MiniMax-protocol endpoint, answering at once with speech about as
# long as a speaker needs for the text) from local stand-ins, renders it
# headlessly twice (fresh, then with every clip cached) and prints the wall
# times and peak memory (summed over the program and its ffmpeg runs, resident
# and proportional: bench/measure.py) of both renders and the floor, the
# ratios, the load average and where each render spent its time.
# usage: bench/render_clone.sh [minutes] [WIDTHxHEIGHT] [fixture folder]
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

# Speech stand-ins: a tone of 0.5 to 4.0 s in steps of 0.1 s, made once.
speech="$data/speech_mp3"
if [ ! -s "$speech/40.mp3" ]; then
    mkdir -p "$speech"
    for k in $(seq 5 40); do
        ffmpeg -v error -y -f lavfi -i "sine=frequency=220:sample_rate=24000:duration=$((k / 10)).$((k % 10))" -c:a libmp3lame \
            -b:a 64k "$speech/$k.mp3"
    done
fi
port_file="$work/tts_port"
python3 - "$port_file" "$speech" <<'PY' &
import http.server, json, os, sys
folder = sys.argv[2]
sounds = {k: open(os.path.join(folder, f"{k}.mp3"), "rb").read().hex() for k in range(5, 41)}

class Speech(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        text = json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))))["text"]
        tenths = max(5, min(40, round(len(text) * 0.6)))  # about 0.06 s per character
        body = json.dumps({"data": {"audio": sounds[tenths], "status": 2},
                           "base_resp": {"status_code": 0, "status_msg": "success"}}).encode()
        self.send_response(200); self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body))); self.end_headers(); self.wfile.write(body)
    def log_message(self, *a): pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Speech)
open(sys.argv[1], "w").write(str(server.server_address[1]))
server.serve_forever()
PY
BENCH_PIDS+=($!)
for _ in $(seq 300); do [ -s "$port_file" ] && break; sleep 0.1; done
mkdir -p "$HOME/.local/share/Zentrik"
printf '{"voices":{"source":"custom_api"},"custom_api_base":"http://127.0.0.1:%s"}' "$(cat "$port_file")" \
    >"$HOME/.local/share/Zentrik/app-config.json"
(umask 077 && printf '{"apikey-custom_api":"bench"}' >"$HOME/.local/share/Zentrik/secrets.json")

run_render() {
    ZNTK_LOG=debug bench_measured "render$1" "$bin" -v "$video" -m clone --voice bench -w medium --gap 0 \
        --burn-subs true -o "$work/out" >"$work/render$1.log" 2>&1 || { tail -20 "$work/render$1.log"; exit 1; }
}
load0=$(bench_load)
run_render 1
run_render 2
rows=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))))' \
    "$work/v/lecture_缓存/字幕/new_times_clone.json")
bench_floor_pass "$work/out/lecture_AI声.mp4" "$work/v/lecture_AI声.srt" "$work/single.mp4" "$work/v/lecture.mp3"
load1=$(bench_load)

python3 - "$(bench_figures render1)" "$(bench_figures render2)" "$(bench_figures floor)" \
    "$work/out/lecture_AI声.mp4" "$work/single.mp4" "$rows" <<'PY'
import json, subprocess, sys
(render, render_mem, render_pss), (cached, cached_mem, cached_pss), (floor, floor_mem, floor_pss) = (
    map(float, a.split()) for a in sys.argv[1:4])
rows = int(sys.argv[6])
def lengths(path):
    probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", path],
                                      capture_output=True, text=True).stdout)
    return {s["codec_type"]: float(s["duration"]) for s in probe["streams"]}
out, ref = lengths(sys.argv[4]), lengths(sys.argv[5])
print(f"first render (phase 1 from cache + synthesized-voice render): {render:.2f} s, peak {render_mem:.0f} MiB (proportional {render_pss:.0f})")
print(f"second render (every clip cached):                          {cached:.2f} s, peak {cached_mem:.0f} MiB (proportional {cached_pss:.0f})")
print(f"straight pass (the floor: as much source as the output):     {floor:.2f} s, peak {floor_mem:.0f} MiB (proportional {floor_pss:.0f})")
print(f"ratio first render / floor:  {render / floor:.2f}  (target <= 1.30)  kept rows {rows}")
print(f"ratio cached render / floor: {cached / floor:.2f}  (target <= 0.15)")
print(f"ratio peak memory render / floor: {render_mem / floor_mem:.2f} resident,"
      f" {render_pss / floor_pss:.2f} proportional  (target <= 2.00)")
print(f"output picture {out.get('video', 0):.3f} s, sound {out.get('audio', 0):.3f} s;"
      f" floor picture {ref.get('video', 0):.3f} s")
PY
echo "load average (1, 5, 15 min) before: $load0  after: $load1"
echo "first render by stage:"; bench_stage_times "$work/render1.log"
echo "second render by stage:"; bench_stage_times "$work/render2.log"
