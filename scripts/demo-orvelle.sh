#!/usr/bin/env bash
# A race read from end to end: fenmar-sim plays the clock on a pseudo-terminal,
# orvelle is started with a start argument, "Ler Prova" is clicked on a virtual
# display, and the FEN4X.TXT it wrote is printed. Builds nothing itself.
# Usage: scripts/demo-orvelle.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
[ -x "$bin/orvelle" ] && [ -x "$bin/fenmar-sim" ] || { echo "build orvelle and fenmar-sim in $build first" >&2; exit 1; }

work=$(mktemp -d)
sim_pid=
cleanup() { if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi; rm -rf "$work"; }
trap cleanup EXIT

cat >"$work/scenario" <<'EOF'
# The clock refuses the first command, then hands over three records.
answer 15
answer 06
record "0001 PT-2026-0012345 10:15:32"
record "0002 PT-2026-0054321 10:16:07"
record "0003 PT-2026-0099999 10:17:41" 01
end
EOF
mkdir -p "$work/drive_c/RACE1"

"$bin/fenmar-sim" --scenario "$work/scenario" --link "$work/com1" --log "$work/sim.log" \
  --exit-after-end >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
echo "fenmar-sim on $(head -1 "$work/sim.out") (linked as COM1)"

export ORVELLE_COM1="$work/com1" ORVELLE_DRIVE_C="$work/drive_c" BIN="$bin" LOG="$work/sim.log"
timeout 60 xvfb-run -a -s "-screen 0 640x480x24" bash -c '
  QT_QPA_PLATFORM=xcb "$BIN/orvelle" P1100RACE1 &
  pid=$!
  trap '"'"'kill "$pid" 2>/dev/null || true'"'"' EXIT
  wid=$(timeout 15 xdotool search --sync --name "Sistema RVL - Driver para Fenmar" | head -1)
  sleep 0.5
  # "Ler Prova" sits at 144,96 and is 80 by 25 pixels; a click that got lost
  # is made again (a second press during a read is ignored).
  for _ in 1 2 3 4 5; do
    xdotool mousemove --window "$wid" 184 108 click 1
    for _ in $(seq 40); do grep -q "host>clock 02 81" "$LOG" 2>/dev/null && break 2; sleep 0.1; done
  done
  wait "$pid"
' 2>/dev/null

echo "--- exchange (fenmar-sim log)"
cat "$work/sim.log"
echo "--- C:\\RACE1\\FEN4X.TXT"
od -c "$work/drive_c/RACE1/FEN4X.TXT"
