#!/usr/bin/env bash
# Original-voice render against one straight ffmpeg pass that cuts the same kept
# spans and burns the same subtitles, side by side in one run.
# Makes a lecture-like fixture (speech with pauses under a moving test picture)
# once into a cache folder, seeds its recognition cache, answers the chat model
# from a local stand-in, renders it headlessly twice (fresh, then with every
# piece cached) and prints the wall times and both ratios.
# usage: bench/render_original.sh [minutes] [WIDTHxHEIGHT] [fixture folder]
#   defaults: 3 1280x720 ${ZNTK_BENCH_DATA:-$HOME/.cache/zentrik-bench}
#   (run by hand; needs ffmpeg, espeak-ng, python3)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes="${1:-3}"
size="${2:-1280x720}"
data="${3:-${ZNTK_BENCH_DATA:-$HOME/.cache/zentrik-bench}}"
"$root/scripts/zentrik" --help >/dev/null   # builds the release binary
bin="$root/build-release/zentrik"

fixture="$data/lecture_${minutes}m_${size}"
if [ ! -s "$fixture/lecture.mp4" ]; then
  echo "fixture: ${minutes} min of speech at ${size} into $fixture (once) ..."
  mkdir -p "$fixture"
  python3 - "$fixture" "$minutes" "$size" <<'PY'
import json, os, subprocess, sys, wave
out, minutes, size = sys.argv[1], float(sys.argv[2]), sys.argv[3]
sentences = [
    "Today we look at how a signal is sampled and why the rate matters.",
    "A slow rate loses the fast parts of the sound.",
    "The rule says we need at least twice the highest frequency.",
    "Let us try it with a simple example on the board.",
    "Here the tone repeats four hundred times every second.",
    "So we take at least eight hundred samples each second.",
]
pause, rate, spoken = 1.6, 22050, []
for i, text in enumerate(sentences):
    wav = os.path.join(out, f"s{i}.wav")
    subprocess.run(["espeak-ng", "-s", "150", "-w", wav, text], check=True)
    with wave.open(wav) as w:
        rate = w.getframerate()
        spoken.append(w.readframes(w.getnframes()))
    os.remove(wav)
words, t, i = [], 0.0, 0
with wave.open(os.path.join(out, "speech.wav"), "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    while t < minutes * 60:
        text, data = sentences[i % len(sentences)], spoken[i % len(sentences)]
        d = len(data) / 2 / rate
        toks = text.split()
        for k, tok in enumerate(toks):
            words.append({"text": tok, "start": round(t + d * k / len(toks), 3),
                          "end": round(t + d * (k + 1) / len(toks), 3)})
        w.writeframes(data + b"\0\0" * int(pause * rate))
        t += d + int(pause * rate) / rate
        i += 1
with open(os.path.join(out, "words.json"), "w") as f:
    json.dump(words, f, separators=(",", ":"))
subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25:duration={t:.2f}",
                "-i", os.path.join(out, "speech.wav"), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                "-c:a", "aac", "-ar", "48000", "-shortest", os.path.join(out, "lecture.mp4")], check=True)
os.remove(os.path.join(out, "speech.wav"))
PY
fi

work="$(mktemp -d "$data/run.XXXXXX")"
trap 'kill "${chat_pid:-}" 2>/dev/null || true; cp "$work"/render*.log "$data/" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR" "$work/v"
unset XDG_DATA_HOME XDG_STATE_HOME
video="$work/v/lecture.mp4"
ln "$fixture/lecture.mp4" "$video" 2>/dev/null || cp "$fixture/lecture.mp4" "$video"
md5=$(md5sum "$video" | cut -d' ' -f1)
mkdir -p "$work/v/lecture_缓存/字幕"
cp "$fixture/words.json" "$work/v/lecture_缓存/字幕/asr_${md5}_medium.json"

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
    ZNTK_LOG=debug "$bin" -v "$video" -m original -w medium --gap 0 --burn-subs true -o "$work/out" \
        >"$work/render$1.log" 2>&1 || { tail -20 "$work/render$1.log"; exit 1; }
}
t0=$(now); run_render 1; t1=$(now)
cp "$work/v/lecture_原声.srt" "$work/subs.srt"
run_render 2; t2=$(now)

# The same kept spans (read back from the render's own cutting runs), cut, joined
# and subtitled by one ffmpeg run (sound kept by whole decoded frames).
python3 - "$work/render1.log" "$work/filter.txt" "$work/subs.srt" <<'PY'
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
# One select over all spans keeps the pass linear in the source's length; the
# sum is a balanced tree because the expression reader limits nesting.
def tree(terms):
    if len(terms) == 1:
        return terms[0]
    half = len(terms) // 2
    return f"({tree(terms[:half])}+{tree(terms[half:])})"
keep = tree([f"between(t\\,{s:.6f}\\,{e:.6f})" for s, e in spans])
subs = sys.argv[3].replace("\\", "/").replace(":", "\\\\:").replace("'", "\\\\\\'")
open(sys.argv[2], "w").write(f"[0:v]select={keep},setpts=N/FRAME_RATE/TB,subtitles={subs}[v];"
                             f"[0:a]aselect={keep},asetpts=N/SR/TB[a]")
print(f"kept rows: {len(spans)}")
PY
t3=$(now)
ffmpeg -v error -y -i "$video" -filter_complex_script "$work/filter.txt" -map "[v]" -map "[a]" \
    -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -b:a 192k "$work/single.mp4"
t4=$(now)

python3 - "$t0" "$t1" "$t2" "$t3" "$t4" "$work/out/lecture_原声.mp4" <<'PY'
import json, subprocess, sys
t0, t1, t2, t3, t4 = map(float, sys.argv[1:6])
render, cached, single = t1 - t0, t2 - t1, t4 - t3
probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", sys.argv[6]],
                                  capture_output=True, text=True).stdout)
lengths = {s["codec_type"]: float(s["duration"]) for s in probe["streams"]}
print(f"first render (phase 1 from cache + original-voice render): {render:.2f} s")
print(f"second render (every piece cached):                      {cached:.2f} s")
print(f"straight ffmpeg pass (same spans, same subtitles):        {single:.2f} s")
print(f"ratio first render / straight pass:                      {render / single:.2f}  (target <= 1.30)")
print(f"ratio cached render / straight pass:                     {cached / single:.2f}  (target <= 0.15)")
print(f"output picture {lengths.get('video', 0):.3f} s, sound {lengths.get('audio', 0):.3f} s")
PY
