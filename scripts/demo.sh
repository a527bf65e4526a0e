#!/usr/bin/env bash
# Installs what is missing, builds, and runs kordlink against the simulated
# Talvix clock (then orvelle against the simulated Fenmar clock).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLOCKS_QT_WINDOW=ON >/dev/null
cmake --build build -j"$(nproc)" --target kordlink talvix-sim wire-log orvelle fenmar-sim drive-window

work=$(mktemp -d)
sim_pid=
cleanup() { if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi; rm -rf "$work"; }
trap cleanup EXIT

build/bin/talvix-sim --link "$work/com1" --log "$work/wire.log" --ready "$work/ready" >/dev/null &
sim_pid=$!
for _ in $(seq 100); do [ -s "$work/ready" ] && break; sleep 0.05; done
export KORDLINK_COM1="$work/com1"
# Standard input is /dev/null: nothing but a time limit could end a wait.
export KORDLINK_TIMEOUT=10
echo "talvix-sim plays a clock on $(cat "$work/ready") (COM1 -> $KORDLINK_COM1)"

run() {
  local code=0
  build/bin/kordlink "$@" </dev/null || code=$?
  echo "\$ kordlink $*   -> exit code $code"
}

run 1 GS "$work/status.txt"
echo "--- status.txt:"; cat "$work/status.txt"; echo

run 1 GR "$work/rings.txt"
echo "--- rings.txt (ring list file):"; od -An -c "$work/rings.txt"

echo "(GE runs three frames with 2 s between them)"
run 1 GE "$work/data.txt"
echo "--- data.txt: $(wc -c <"$work/data.txt") bytes; the fancier data at its end:"
tail -c 104 "$work/data.txt" | od -An -c

run 1 SR "$work/verdict.txt" "$work/rings.txt"
echo "--- verdict.txt:"; cat "$work/verdict.txt"; echo
echo "--- the last frame on the wire (H: kordlink, C: clock):"
build/bin/wire-log transcript --per-line 0 "$work/wire.log" | tail -n 4 | cut -c1-120

echo
echo "=== orvelle: a race read from the simulated Fenmar clock"
bash scripts/demo-orvelle.sh build
