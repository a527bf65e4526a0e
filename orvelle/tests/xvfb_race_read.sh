#!/usr/bin/env bash
# A race read as a person does it: orvelle on a virtual X display with a start
# argument, fenmar-sim as the clock on COM1, a mouse click on "Ler Prova".
# The program must end by itself, leaving FEN4X.TXT byte for byte.
# Usage: xvfb_race_read.sh BIN-DIR
set -euo pipefail
bin=$1
work=$(mktemp -d)
sim_pid=
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

cat >"$work/scenario" <<'SCENARIO'
answer 15
answer 06
record "0001 PT-2026-0012345 10:15:32"
record "0002" 00 0D "X" D8
record "0003 last" 01
end
SCENARIO
mkdir -p "$work/drive_c/RACE1"
printf 'old\r\n' >"$work/drive_c/RACE1/FEN4X.TXT"
printf 'old\r\n' >"$work/drive_c/RACE1/FENLOG.TXT"
printf '0001 PT-2026-0012345 10:15:32\r\n0002\000\rX\330\r\n0003 last\001\r\n' >"$work/expected"

"$bin/fenmar-sim" --scenario "$work/scenario" --link "$work/com1" --log "$work/sim.log" >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do [ -L "$work/com1" ] && [ -s "$work/sim.out" ] && break; sleep 0.1; done

export ORVELLE_COM1="$work/com1" ORVELLE_DRIVE_C="$work/drive_c" BIN="$bin" LOG="$work/sim.log"
timeout 90 xvfb-run -a -s "-screen 0 640x480x24" bash -euo pipefail -c '
  QT_QPA_PLATFORM=xcb "$BIN/orvelle" P1100RACE1 &
  pid=$!
  trap '"'"'kill "$pid" 2>/dev/null || true'"'"' EXIT
  wid=$(timeout 20 xdotool search --sync --name "^Sistema RVL - Driver para Fenmar$" | head -1)
  sleep 1
  # "Ler Prova" sits at 144,96 and is 80 by 25 pixels. The command goes out
  # 2 s after the click; a click that got lost is made again (a second press
  # during a read is ignored).
  for _ in 1 2 3 4 5; do
    xdotool mousemove --window "$wid" 184 108 click 1
    for _ in $(seq 40); do grep -q "host>clock 02 81" "$LOG" 2>/dev/null && break 2; sleep 0.1; done
  done
  # 2 s to settle the line, the exchange, 6 s of "Ligação Terminada".
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then echo "orvelle did not end by itself"; kill "$pid"; exit 1; fi
  wait "$pid"
'

fail() { echo "$1"; echo "--- fenmar-sim log"; cat "$work/sim.log"; exit 1; }
cmp "$work/expected" "$work/drive_c/RACE1/FEN4X.TXT" || fail "FEN4X.TXT is not the records byte for byte"
[ ! -e "$work/drive_c/RACE1/FENLOG.TXT" ] || fail "the old FENLOG.TXT is still there"
commands=$(grep -c 'host>clock 02 81 57 D8 80 03$' "$work/sim.log" || true)
acks=$(grep -c 'host>clock 06$' "$work/sim.log" || true)
[ "$commands" = 2 ] && [ "$acks" = 4 ] || fail "expected 2 race-read commands and 4 ACKs, saw $commands and $acks"
echo "race read complete: 3 records in FEN4X.TXT, 2 commands and 4 ACKs on the line"
