#!/usr/bin/env bash
# The scripts' choice of the Node.js that builds the web interface, on
# stand-in `node` and `npm` programs (PATH holds nothing else, so the
# machine's own Node.js stays out of sight).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
check() { # label, expected, actual
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: expected '$2', got '$3'"; failed=1; fi
}

# A folder with a `node` printing the version given ("-": no node) and, when asked, an `npm`.
stand_ins() { # folder, node version, with npm (yes/no)
  mkdir -p "$1"
  if [ "$2" != - ]; then printf '#!/bin/sh\necho %s\n' "$2" >"$1/node"; fi
  if [ "$3" = yes ]; then printf '#!/bin/sh\necho 10.9.11\n' >"$1/npm"; fi
  chmod +x "$1"/* 2>/dev/null || true
}

root="$work/checkout"
source "$here/../../scripts/use-node"

# The verdict on the machine's own Node.js.
while read -r label version npm expected; do
  stand_ins "$work/$label" "$version" "$npm"
  check "verdict: $label" "$expected" "$(PATH="$work/$label" node_verdict)"
done <<'CASES'
nothing          -         no  none
node-without-npm v22.24.0  no  none
debian-12        v18.20.4  yes too-old
just-too-old     v20.18.3  yes too-old
garbled          banana    yes too-old
oldest-suitable  v20.19.0  yes suitable
node-22          v22.24.0  yes suitable
three-digits     v100.0.0  yes suitable
CASES

# Which node ends up first on PATH: the machine's own when suitable, else the pinned one.
stand_ins "$root/tools/node/node_modules/.bin" v22.24.0 yes
while read -r label system expected; do
  chosen="$(PATH="$work/$system"; use_node 2>/dev/null && command -v node)"
  check "chosen: $label" "$expected" "${chosen:-fails}"
done <<CASES
suitable-system-kept  node-22    $work/node-22/node
old-system-passed-by  debian-12  $root/tools/node/node_modules/.bin/node
no-system-node        nothing    $root/tools/node/node_modules/.bin/node
CASES

# Without the pinned Node.js and no suitable one, the build stops and says how to get it.
rm -rf "$root/tools/node/node_modules"
message="$(PATH="$work/debian-12"; use_node 2>&1 >/dev/null)"
check "not installed: fails" 1 "$(PATH="$work/debian-12"; use_node 2>/dev/null; echo $?)"
check "not installed: says what to run" yes "$([[ "$message" == *"./scripts/deps"* ]] && echo yes)"

exit "$failed"
