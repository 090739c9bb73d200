# Shared pieces of the benchmarks (source it; needs ffmpeg, espeak-ng, python3):
# a lecture-like fixture, a private work folder, the recognition cache seeded
# from the fixture's word timings, a chat-model stand-in that answers like a
# real model, and timing helpers.

bench_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BENCH_PIDS=()   # stand-ins to stop on exit; a benchmark may add its own

# bench_build TARGET: installs what is missing, builds TARGET in the release
# tree when needed and prints its path.
bench_build() {
    "$bench_root/scripts/deps" >&2
    if [ ! -f "$bench_root/build-release/build.ninja" ]; then
        cmake -S "$bench_root" -B "$bench_root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DBUILD_TESTING=OFF >&2
    fi
    cmake --build "$bench_root/build-release" --target "$1" >&2
    echo "$bench_root/build-release/$1"
}

# The release binary of the program (ZNTK_BENCH_BINARY: one built elsewhere).
bench_binary() { if [ -n "${ZNTK_BENCH_BINARY:-}" ]; then echo "$ZNTK_BENCH_BINARY"; else bench_build zentrik; fi; }

bench_now() { date +%s.%N; }

# bench_measured NAME COMMAND...: runs COMMAND and writes "<wall seconds> <peak
# resident bytes> <peak proportional bytes>" (the memory of it and every process
# it started, summed, sampled every 50 ms: measure.py) to $BENCH_WORK/NAME.measure.
bench_measured() {
    local name="$1"
    shift
    python3 "$bench_root/bench/measure.py" "$BENCH_WORK/$name.measure" "$@"
}

# bench_floor_pass OUTPUT SRT RESULT [SOUND]: the physical floor of a render:
# one ffmpeg run that re-encodes as much of the source as OUTPUT lasts (from
# the start, nothing skipped or decoded in vain), at the source's size, with
# SRT burnt in and the source's sound (or SOUND), like the render's pieces.
bench_floor_pass() {
    local length
    length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1")
    cp "$2" "$BENCH_WORK/floor.srt"  # a path without characters the filter would need escaped
    local sound=(-map 0:a)
    [ -n "${4:-}" ] && sound=(-map 1:a)
    bench_measured floor ffmpeg -v error -y -i "$BENCH_VIDEO" ${4:+-i "$4"} -t "$length" -map 0:v "${sound[@]}" \
        -vf "subtitles=$BENCH_WORK/floor.srt" -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p \
        -c:a aac -b:a 192k "$3"
}

# bench_figures NAME: "<wall seconds> <peak resident MiB> <peak proportional MiB>" of a measured run.
bench_figures() { awk '{ printf "%.2f %.0f %.0f", $1, $2 / 1048576, $3 / 1048576 }' "$BENCH_WORK/$1.measure"; }

# The load averages over 1, 5 and 15 minutes.
bench_load() { cut -d' ' -f1-3 /proc/loadavg; }

# The fixture folder of a length and size under a data folder.
bench_fixture_dir() { echo "$1/lecture_paced_${2}m_$3"; }

# bench_fixture DIR MINUTES WIDTHxHEIGHT: makes DIR/lecture.mp4 (a moving test
# picture over short spoken sentences, one about every 2.2 s) and
# DIR/words.json (the word timings a recogniser would give), once.
bench_fixture() {
    local dir="$1" minutes="$2" size="$3"
    [ -s "$dir/lecture.mp4" ] && [ -s "$dir/words.json" ] && return 0
    echo "fixture: ${minutes} min of speech at ${size} into $dir (once) ..."
    mkdir -p "$dir"
    python3 - "$dir" "$minutes" "$size" <<'PY'
import array, json, os, subprocess, sys, wave
out, minutes, size = sys.argv[1], float(sys.argv[2]), sys.argv[3]
sentences = [
    "We sample today.", "Why does rate matter?", "Look at this wave.",
    "It moves fast.", "Slow rates miss it.", "We lose detail.",
    "Here is the rule.", "Double the frequency.", "That is the minimum.",
    "Now an example.", "A simple tone.", "It repeats quickly.",
    "Four hundred per second.", "So we need more.", "Eight hundred samples.",
    "Let me draw it.", "Watch the dots.", "They follow the curve.",
    "Fewer dots fail.", "The shape is gone.", "That is aliasing.",
    "Any questions?", "Let us continue.", "Next comes filtering.",
]
# Sentence k starts near k × 2.2 s (a little early or late by turns), after at
# least 1.2 s of silence, so that every pause outlasts the second a subtitle
# row is held and is cut at a zero gap threshold.
period, offsets, min_pause = 2.2, [0.0, 0.3, -0.2, 0.1], 1.2
rate, spoken = 22050, []
for i, text in enumerate(sentences):
    path = os.path.join(out, f"s{i}.wav")
    subprocess.run(["espeak-ng", "-s", "190", "-w", path, text], check=True)
    with wave.open(path) as w:
        rate = w.getframerate()
        samples = array.array("h", w.readframes(w.getnframes()))
    os.remove(path)
    loud = [k for k, v in enumerate(samples) if abs(v) > 300]
    spoken.append(samples[max(0, loud[0] - rate // 50):loud[-1] + rate // 50])  # speech only
words, t, i = [], 0.0, 0
with wave.open(os.path.join(out, "speech.wav"), "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    while t < minutes * 60:
        text, data = sentences[i % len(sentences)], spoken[i % len(sentences)]
        d = len(data) / rate
        toks = text.split()
        weights = [len(tok) + 1 for tok in toks]
        at = t
        for tok, weight in zip(toks, weights):
            step = d * weight / sum(weights)
            words.append({"text": tok, "start": round(at, 3), "end": round(at + step, 3)})
            at += step
        target = (i + 1) * period + offsets[(i + 1) % len(offsets)]
        silence = int(max(min_pause, target - t - d) * rate)
        w.writeframes(data.tobytes() + b"\0\0" * silence)
        t += d + silence / rate
        i += 1
with open(os.path.join(out, "words.json"), "w") as f:
    json.dump(words, f, separators=(",", ":"))
print(f"fixture: {i} sentences in {t:.1f} s (one per {t / i:.2f} s)")
subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25:duration={t:.2f}",
                "-i", os.path.join(out, "speech.wav"), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                "-c:a", "aac", "-ar", "48000", "-shortest", os.path.join(out, "lecture.mp4")], check=True)
os.remove(os.path.join(out, "speech.wav"))
PY
}

# bench_workspace DATA: a fresh work folder under DATA ($BENCH_WORK) with its
# own HOME and TMPDIR; on exit the stand-ins stop, the logs (*.log) are kept in
# DATA and the folder goes.
bench_workspace() {
    BENCH_WORK="$(mktemp -d "$1/run.XXXXXX")"
    BENCH_DATA="$1"
    trap bench_cleanup EXIT
    export HOME="$BENCH_WORK/home" TMPDIR="$BENCH_WORK/tmp"
    mkdir -p "$HOME" "$TMPDIR"
    unset XDG_DATA_HOME XDG_STATE_HOME
}

bench_cleanup() {
    local pid
    for pid in "${BENCH_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    cp "$BENCH_WORK"/*.log "$BENCH_DATA/" 2>/dev/null || true
    rm -rf "$BENCH_WORK"
}

# bench_place_video FIXTURE: the fixture's lecture as $BENCH_VIDEO in the work
# folder, with its recognition cache (model "medium") seeded from the
# fixture's word timings so phase 1 recognises nothing.
bench_place_video() {
    mkdir -p "$BENCH_WORK/v"
    BENCH_VIDEO="$BENCH_WORK/v/lecture.mp4"
    ln "$1/lecture.mp4" "$BENCH_VIDEO" 2>/dev/null || cp "$1/lecture.mp4" "$BENCH_VIDEO"
    local md5
    md5=$(md5sum "$BENCH_VIDEO" | cut -d' ' -f1)
    mkdir -p "$BENCH_WORK/v/lecture_缓存/字幕"
    cp "$1/words.json" "$BENCH_WORK/v/lecture_缓存/字幕/asr_${md5}_medium.json"
}

# bench_start_chat: a local chat-model stand-in, reached through the program's
# endpoint variable. Sentence building gets the words grouped into sentences at
# the pauses of the word table; proof-reading finds nothing.
bench_start_chat() {
    local port_file="$BENCH_WORK/chat_port"
    python3 - "$port_file" <<'PY' &
import http.server, json, re, sys
ROW = re.compile(r"^\[(\d+)\] (.*) \((-?[0-9.]+)s-(-?[0-9.]+)s\)$", re.M)

def group(rows):
    sentences, first = [], 0
    for k in range(1, len(rows) + 1):
        if k == len(rows) or float(rows[k][2]) - float(rows[k - 1][3]) > 0.1:
            sentences.append({"text": " ".join(r[1] for r in rows[first:k]),
                              "start_idx": int(rows[first][0]), "end_idx": int(rows[k - 1][0])})
            first = k
    return {"sentences": sentences, "deleted_indices": [], "reasoning": "split at the pauses"}

class Chat(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        request = json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))))
        rows = ROW.findall(request["messages"][-1]["content"])
        answer = group(rows) if rows else {"issues": []}
        body = json.dumps({"choices": [{"message": {"content": json.dumps(answer, ensure_ascii=False)}}]}).encode()
        self.send_response(200); self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body))); self.end_headers(); self.wfile.write(body)
    def log_message(self, *a): pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Chat)
open(sys.argv[1], "w").write(str(server.server_address[1]))
server.serve_forever()
PY
    BENCH_PIDS+=($!)
    for _ in $(seq 300); do [ -s "$port_file" ] && break; sleep 0.1; done
    export ZNTK_ENDPOINT_DEEPSEEK="http://127.0.0.1:$(cat "$port_file")" DEEPSEEK_API_KEY=bench
}

# bench_stage_times LOG: the seconds a render spent in each stage of its
# progress (from the stage's first log line to the next stage's), with the
# ffmpeg and ffprobe runs it started there.
bench_stage_times() {
    python3 - "$1" <<'PY'
import datetime, re, sys
stages, current = [], None
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    m = re.match(r"\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+)\]", line)
    if not m:
        continue
    t = datetime.datetime.fromisoformat(m.group(1)).timestamp()
    s = re.search(r" stage=(\S+)", line)
    if current is None or (s and s.group(1) != current["name"]):
        current = {"name": s.group(1) if s else "start", "start": t, "ffmpeg": 0, "ffprobe": 0}
        stages.append(current)
    current["end"] = t
    run = re.search(r"exec ffmpeg/ffprobe program=(ffmpeg|ffprobe)", line)
    if run:
        current[run.group(1)] += 1
for a, b in zip(stages, stages[1:] + [None]):
    end = b["start"] if b else a["end"]
    name = f"before {b['name']}" if b and a["name"] == "done" else a["name"]
    print(f"  {name:<12} {end - a['start']:8.2f} s   ffmpeg runs {a['ffmpeg']:4d}, ffprobe runs {a['ffprobe']:4d}")
PY
}
