#!/usr/bin/env bash
# The preview window in the real shell (under Xvfb) on the lecture fixture of
# bench/lib.sh, original voice, one row per sentence: open → first frame
# playing with nothing cached (target <= 1.5 s) and everything cached
# (<= 0.5 s), a seek outside the buffer → playing again (<= 1.5 s). With a
# moment of the source (seconds), plays from the row there to the end of the
# edit instead and counts the stalls.
# usage: bench/preview_window.sh [minutes] [WIDTHxHEIGHT] [source seconds]
#   defaults: 3 1280x720, no start time; data in ${ZNTK_BENCH_DATA:-$HOME/.cache/zentrik-bench}
#   e.g. the last ten minutes of an hour: bench/preview_window.sh 60 1280x720 3000
# Runs the release build (build-release/, as the program ships), run by hand;
# ZNTK_BENCH_TRACE=1 also prints the page's timeline of each wait.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/bench/lib.sh"
minutes="${1:-3}"
size="${2:-1280x720}"
start="${3:-}"
data="${ZNTK_BENCH_DATA:-$HOME/.cache/zentrik-bench}"
fixture="$(bench_fixture_dir "$data" "$minutes" "$size")"
bench_fixture "$fixture" "$minutes" "$size"
bin="$(bench_build zentrik_preview_window_bench)"
bench_workspace "$data"
# The media framework's plugin list is kept between runs, as on a machine that
# has played a video before (building it takes seconds, once).
export GST_REGISTRY="${GST_REGISTRY:-$data/gstreamer-registry.bin}"
bench_place_video "$fixture"
echo "load: $(bench_load)"
xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- \
    "$bin" "$BENCH_VIDEO" "$fixture/words.json" $start 2>"$BENCH_WORK/preview_window.log"
