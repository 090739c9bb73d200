#!/usr/bin/env bash
# Preview session timings on the lecture fixture of the render benchmark (bench/lib.sh):
# start_preview -> first segment at the start index with nothing cached (target
# <= 2 s), preview_seek -> the sought segment (<= 2 s), and start_preview ->
# first segment with every piece cached (<= 0.3 s), in the same run and in a
# new one (where the source's MD5 is not remembered yet).
# usage: bench/preview.sh [minutes] [WIDTHxHEIGHT] [fixture folder]
#   defaults: 3 1280x720 ${ZNTK_BENCH_DATA:-$HOME/.cache/zentrik-bench}
#   (run by hand; makes the fixture when missing)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/bench/lib.sh"
minutes="${1:-3}"
size="${2:-1280x720}"
data="${3:-${ZNTK_BENCH_DATA:-$HOME/.cache/zentrik-bench}}"
fixture="$(bench_fixture_dir "$data" "$minutes" "$size")"
bench_fixture "$fixture" "$minutes" "$size"
"$root/scripts/deps" >&2
if [ ! -f "$root/build-release/build.ninja" ]; then
  cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >&2
fi
cmake --build "$root/build-release" --target zentrik_preview_bench >&2
bin="$root/build-release/zentrik_preview_bench"

work="$(mktemp -d "$data/run.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR" "$work/v"
unset XDG_DATA_HOME XDG_STATE_HOME
video="$work/v/lecture.mp4"
ln "$fixture/lecture.mp4" "$video" 2>/dev/null || cp "$fixture/lecture.mp4" "$video"
echo "load: $(bench_load)"
"$bin" "$video" "$fixture/words.json" 2>"$work/bench1.log"
"$bin" "$video" "$fixture/words.json" cached 2>"$work/bench2.log"
grep -h "error:" "$work"/bench*.log || true
