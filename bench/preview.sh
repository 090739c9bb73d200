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
bin="$(bench_build zentrik_preview_bench)"
bench_workspace "$data"
bench_place_video "$fixture"
video="$BENCH_VIDEO"
echo "load: $(bench_load)"
"$bin" "$video" "$fixture/words.json" 2>"$BENCH_WORK/preview1.log"
"$bin" "$video" "$fixture/words.json" cached 2>"$BENCH_WORK/preview2.log"
grep -h "error:" "$BENCH_WORK"/preview*.log || true
