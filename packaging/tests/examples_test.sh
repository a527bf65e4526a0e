#!/usr/bin/env bash
# The worked examples of docs/examples, in Python and in C, run against the
# simulated clocks and print what they read; both languages must print the
# same, and that must be what the simulated clock holds.
# Usage: examples_test.sh BIN-DIR SOURCE-DIR WITH-ORVELLE(0|1)
set -euo pipefail
bin=$(realpath "$1") source=$(realpath "$2") with_orvelle=$3
here=$(realpath "$(dirname "$0")")
work=$(mktemp -d)
sim_pid=
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
. "$here/common.sh"
examples=$source/docs/examples

for program in kordlink orvelle; do
  cc -std=c11 -Wall -Wextra -Werror -o "$work/${program}_call" "$examples/${program}_call.c" ||
    fail "$program example in C does not build"
done

# A fresh simulated clock for each run, so both see the same frames.
for example in "python3 $examples/kordlink_call.py" "$work/kordlink_call"; do
  rm -rf "$work/run" && mkdir "$work/run"
  "$bin/talvix-sim" --scenario "$here/examples_kordlink.scn" --link "$work/run/com1" \
    --ready "$work/run/ready" --max-seconds 120 >/dev/null &
  sim_pid=$!
  for _ in $(seq 200); do [ -s "$work/run/ready" ] && break; sleep 0.05; done
  KORDLINK="$bin/kordlink" KORDLINK_COM1="$work/run/com1" $example "$work/run" >"$work/out" ||
    fail "$example ended with $?"
  diff -u "$here/examples_kordlink.expected" "$work/out" || fail "$example printed something else"
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=
done

[ "$with_orvelle" = 1 ] || { echo "kordlink examples complete (orvelle not built)"; exit 0; }

# orvelle waits for a person to press "Ler Prova": a click on the virtual
# display stands in for one while the example waits for orvelle to end.
for example in "python3 $examples/orvelle_call.py" "$work/orvelle_call"; do
  rm -rf "$work/run" && mkdir -p "$work/run/drive_c"
  "$bin/fenmar-sim" --link "$work/run/com1" --log "$work/run/sim.log" >"$work/run/sim.out" &
  sim_pid=$!
  for _ in $(seq 100); do [ -L "$work/run/com1" ] && [ -s "$work/run/sim.out" ] && break; sleep 0.1; done
  export ORVELLE="$bin/orvelle" ORVELLE_COM1="$work/run/com1" EXAMPLE="$example" RUN="$work/run"
  timeout 90 xvfb-run -a -s "-screen 0 640x480x24" bash -euo pipefail -c '
    QT_QPA_PLATFORM=xcb $EXAMPLE "$RUN/drive_c" >"$RUN/out" &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --name "^Sistema RVL - Driver para Fenmar$" | head -1)
    sleep 1
    # "Ler Prova" at 144,96, 80 by 25 pixels; a click that got lost is made again.
    for _ in 1 2 3 4 5; do
      xdotool mousemove --window "$wid" 184 108 click 1
      for _ in $(seq 40); do grep -q " # race-read command" "$RUN/sim.log" 2>/dev/null && break 2; sleep 0.1; done
    done
    wait "$pid"
  ' || fail "$example did not end"
  diff -u "$here/examples_orvelle.expected" "$work/run/out" || fail "$example printed something else"
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=
done
echo "examples complete: kordlink and orvelle, from Python and from C"
