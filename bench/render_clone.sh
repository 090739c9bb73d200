#!/usr/bin/env bash
# Synthesized-voice render against one straight ffmpeg pass that encodes the
# same output (the same kept spans, the same subtitles burnt in, the spoken
# sentences as its sound), side by side in one run.
# Makes the lecture-like fixture of bench/lib.sh once into a cache folder, seeds
# its recognition cache, answers the chat model and the speech synthesis (the
# user-given MiniMax-protocol endpoint, answering at once with speech about as
# long as a speaker needs for the text) from local stand-ins, renders it
# headlessly twice (fresh, then with every clip cached) and prints the wall
# times, both ratios, the load average and where each render spent its time.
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
for _ in $(seq 50); do [ -s "$port_file" ] && break; sleep 0.1; done
mkdir -p "$HOME/.local/share/Zentrik"
printf '{"voices":{"source":"custom_api"},"custom_api_base":"http://127.0.0.1:%s"}' "$(cat "$port_file")" \
    >"$HOME/.local/share/Zentrik/app-config.json"
(umask 077 && printf '{"apikey-custom_api":"bench"}' >"$HOME/.local/share/Zentrik/secrets.json")

run_render() {
    ZNTK_LOG=debug "$bin" -v "$video" -m clone --voice bench -w medium --gap 0 --burn-subs true -o "$work/out" \
        >"$work/render$1.log" 2>&1 || { tail -20 "$work/render$1.log"; exit 1; }
}
load0=$(bench_load)
t0=$(bench_now); run_render 1; t1=$(bench_now)
run_render 2; t2=$(bench_now)

# The same kept spans (from the render's output timing), each re-timed to its
# length in the output, subtitled with the render's SRT and laid over the
# spoken sentences, by one ffmpeg run.
rows=$(python3 - "$work/v/lecture_缓存/字幕/new_times_clone.json" "$work/filter.txt" "$work/v/lecture_AI声.srt" <<'PY'
import json, sys
times = json.load(open(sys.argv[1]))
spans = [(t["orig_start"], t["orig_end"], t["new_start"], t["new_end"]) for t in times]
# A frame's output moment: find its span by halving the sorted spans (lazy if()),
# then new_start + (t - orig_start) * stretch.
def search(lo, hi):
    if hi - lo == 1:
        s, e, a, b = spans[lo]
        return f"if(between(T\\,{s:.6f}\\,{e:.6f})\\,{a:.6f}+(T-{s:.6f})*{(b - a) / (e - s):.6f}\\,-1)"
    mid = (lo + hi) // 2
    return f"if(lt(T\\,{spans[mid][0]:.6f})\\,{search(lo, mid)}\\,{search(mid, hi)})"
where = search(0, len(spans))
subs = sys.argv[3].replace("\\", "/").replace(":", "\\\\:").replace("'", "\\\\\\'")
open(sys.argv[2], "w").write(f"[0:v]setpts=({where})/TB,select=gte(t\\,0),fps=25,"
                             f"subtitles={subs}[v]")
print(len(spans))
PY
)
t3=$(bench_now)
ffmpeg -v error -y -i "$video" -i "$work/v/lecture.mp3" -filter_complex_script "$work/filter.txt" -map "[v]" -map 1:a \
    -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -b:a 192k "$work/single.mp4"
t4=$(bench_now)
load1=$(bench_load)

python3 - "$t0" "$t1" "$t2" "$t3" "$t4" "$work/out/lecture_AI声.mp4" "$work/single.mp4" "$rows" <<'PY'
import json, subprocess, sys
t0, t1, t2, t3, t4 = map(float, sys.argv[1:6])
rows = int(sys.argv[8])
render, cached, single = t1 - t0, t2 - t1, t4 - t3
def lengths(path):
    probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", path],
                                      capture_output=True, text=True).stdout)
    return {s["codec_type"]: float(s["duration"]) for s in probe["streams"]}
out, ref = lengths(sys.argv[6]), lengths(sys.argv[7])
print(f"first render (phase 1 from cache + synthesized-voice render): {render:.2f} s")
print(f"second render (every clip cached):                          {cached:.2f} s")
print(f"straight ffmpeg pass (same spans, subtitles and speech):     {single:.2f} s")
print(f"ratio first render / straight pass:                         {render / single:.2f}  (target <= 1.50)  kept rows {rows}")
print(f"ratio cached render / straight pass:                        {cached / single:.2f}  (target <= 0.15)  kept rows {rows}")
print(f"output picture {out.get('video', 0):.3f} s, sound {out.get('audio', 0):.3f} s;"
      f" straight pass picture {ref.get('video', 0):.3f} s")
PY
echo "load average (1, 5, 15 min) before: $load0  after: $load1"
echo "first render by stage:"; bench_stage_times "$work/render1.log"
echo "second render by stage:"; bench_stage_times "$work/render2.log"
