#!/usr/bin/env bash
# A race read from end to end: fenmar-sim plays the clock on a pseudo-terminal,
# orvelle is started with a start argument, "Ler Prova" is clicked on a virtual
# display, and the FEN4X.TXT it wrote is printed. Builds nothing itself.
# Usage: scripts/demo-orvelle.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
[ -x "$bin/orvelle" ] && [ -x "$bin/fenmar-sim" ] && [ -x "$bin/drive-window" ] ||
  { echo "build orvelle, fenmar-sim and drive-window in $build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/scenario" <<'SCENARIO'
# The clock refuses the first command, then hands over three records.
answer 15
answer 06
record "0001 PT-2026-0012345 10:15:32"
record "0002 PT-2026-0054321 10:16:07"
record "0003 PT-2026-0099999 10:17:41" 01
end
SCENARIO

echo "fenmar-sim as the clock on COM1; orvelle P1100RACE1; \"Ler Prova\" clicked"
rc=0
"$bin/drive-window" --work "$work" --scenario "$work/scenario" --sim-option --exit-after-end \
  --arg P1100RACE1 --press read "$bin" || rc=$?
echo "--- exchange (fenmar-sim log)"
cat "$work/sim.log"
echo "--- C:\\RACE1\\FEN4X.TXT"
od -c "$work/drive_c/RACE1/FEN4X.TXT"
echo "orvelle ended with $rc"
exit "$rc"
