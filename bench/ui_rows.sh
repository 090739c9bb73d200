#!/usr/bin/env bash
# The editor's rows with a one-hour lecture (4,000 rows by default) in Chromium
# with the fake shell and in the real shell's WebKitGTK: phase-1 result and
# restored edit to rows painted (target <= 500 ms), keystroke to paint with
# autosave and output times live (median <= 16 ms, worst <= 50 ms), locate a
# middle row (<= 100 ms), and the JavaScript heap (Chromium only).
# usage: bench/ui_rows.sh [rows]   (run by hand; uses the debug tree build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rows="${1:-4000}"
"$root/scripts/build-ui" >&2
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
node "$root/bench/ui_rows.mjs" "$rows"
cmake --build "$root/build" --target zentrik zentrik_ui_rows_bench >&2
xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- \
  "$root/build/zentrik_ui_rows_bench" "$root/build/zentrik" "$root/bench/ui_rows_page.js" "$rows" | grep '^{'
