#!/usr/bin/env bash
# Original-voice render against one single-pass ffmpeg re-encode of the same kept spans.
# Makes a lecture-like fixture (1280x720, about three minutes of speech with pauses),
# seeds its recognition cache, answers the chat model from a local stand-in, renders
# it headlessly twice (fresh and cached) and prints the wall times.
# usage: bench/render_original.sh [minutes]   (run by hand; needs ffmpeg, espeak-ng, python3)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes="${1:-3}"
"$root/scripts/zentrik" --help >/dev/null   # builds the release binary
bin="$root/build-release/zentrik"

work="$(mktemp -d)"
trap 'kill "${chat_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR" "$work/v"
unset XDG_DATA_HOME XDG_STATE_HOME

echo "fixture: ${minutes} min of speech at 1280x720 ..."
python3 - "$work" "$minutes" <<'PY'
import json, os, subprocess, sys, wave
work, minutes = sys.argv[1], float(sys.argv[2])
sentences = [
    "Today we look at how a signal is sampled and why the rate matters.",
    "A slow rate loses the fast parts of the sound.",
    "The rule says we need at least twice the highest frequency.",
    "Let us try it with a simple example on the board.",
    "Here the tone repeats four hundred times every second.",
    "So we take at least eight hundred samples each second.",
]
pause = 1.6
frames, words, t, i, rate = [], [], 0.0, 0, 22050
while t < minutes * 60:
    text = sentences[i % len(sentences)]
    wav = os.path.join(work, "s.wav")
    subprocess.run(["espeak-ng", "-s", "150", "-w", wav, text], check=True)
    with wave.open(wav) as w:
        rate = w.getframerate()
        data = w.readframes(w.getnframes())
    d = len(data) / 2 / rate
    toks = text.split()
    for k, tok in enumerate(toks):
        words.append({"text": tok, "start": round(t + d * k / len(toks), 3), "end": round(t + d * (k + 1) / len(toks), 3)})
    frames.append(data + b"\0\0" * int(pause * rate))
    t += d + pause
    i += 1
with wave.open(os.path.join(work, "speech.wav"), "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(b"".join(frames))
with open(os.path.join(work, "words.json"), "w") as f:
    json.dump(words, f, separators=(",", ":"))
# The speech under a moving test picture.
subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"testsrc2=size=1280x720:rate=25:duration={t:.2f}",
                "-i", os.path.join(work, "speech.wav"), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                "-c:a", "aac", "-ar", "48000", "-shortest", os.path.join(work, "v", "lecture.mp4")], check=True)
PY

video="$work/v/lecture.mp4"
md5=$(md5sum "$video" | cut -d' ' -f1)
mkdir -p "$work/v/lecture_缓存/字幕"
cp "$work/words.json" "$work/v/lecture_缓存/字幕/asr_${md5}_medium.json"

# Chat model stand-in: every request gets a reply that is no sentence list, so
# sentence building takes its mechanical grouping and proof-reading finds nothing.
port_file="$work/port"
python3 - "$port_file" <<'PY' &
import http.server, json, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        body = json.dumps({"choices": [{"message": {"content": "无"}}]}).encode()
        self.send_response(200); self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body))); self.end_headers(); self.wfile.write(body)
    def log_message(self, *a): pass
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
open(sys.argv[1], "w").write(str(s.server_address[1]))
s.serve_forever()
PY
chat_pid=$!
for _ in $(seq 50); do [ -s "$port_file" ] && break; sleep 0.1; done
export ZNTK_ENDPOINT_DEEPSEEK="http://127.0.0.1:$(cat "$port_file")" DEEPSEEK_API_KEY=bench

now() { date +%s.%N; }
run_render() {
    ZNTK_LOG=debug "$bin" -v "$video" -m original -w medium --gap 0 --burn-subs false -o "$work/out" \
        >"$work/render$1.log" 2>&1 || { tail -20 "$work/render$1.log"; exit 1; }
}
t0=$(now); run_render 1; t1=$(now)
run_render 2; t2=$(now)

# The same kept spans, cut and joined by one ffmpeg run (spans from the render's own cut commands).
python3 - "$work/render1.log" "$work/filter.txt" <<'PY'
import re, sys
spans = []
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if "exec ffmpeg/ffprobe" not in line or "argv=" not in line:
        continue
    argv = re.findall(r'"((?:[^"\\]|\\.)*)"', line.split("argv=", 1)[1])
    if "-ss" in argv and "-t" in argv:
        spans.append((float(argv[argv.index("-ss") + 1]), float(argv[argv.index("-t") + 1])))
parts, labels = [], []
for i, (s, d) in enumerate(spans):
    parts.append(f"[0:v]trim=start={s}:duration={d},setpts=PTS-STARTPTS[v{i}];"
                 f"[0:a]atrim=start={s}:duration={d},asetpts=PTS-STARTPTS[a{i}]")
    labels.append(f"[v{i}][a{i}]")
open(sys.argv[2], "w").write(";".join(parts) + ";" + "".join(labels) + f"concat=n={len(spans)}:v=1:a=1[v][a]")
print(f"kept spans: {len(spans)}")
PY
t3=$(now)
ffmpeg -v error -y -i "$video" -filter_complex_script "$work/filter.txt" -map "[v]" -map "[a]" \
    -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -b:a 192k "$work/single.mp4"
t4=$(now)

python3 - "$t0" "$t1" "$t2" "$t3" "$t4" <<'PY'
import sys
t0, t1, t2, t3, t4 = map(float, sys.argv[1:])
render, cached, single = t1 - t0, t2 - t1, t4 - t3
print(f"render (phase 1 from cache + original-voice render): {render:.2f} s")
print(f"single-pass ffmpeg re-encode of the same spans:      {single:.2f} s")
print(f"ratio render / single pass:                          {render / single:.2f}")
print(f"second render (every piece cached):                  {cached:.2f} s")
PY
