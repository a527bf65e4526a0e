#!/usr/bin/env bash
# The worked examples of docs/examples, in Python and in C, run against the
# simulated clocks and print what they read; both languages must print the
# same, and that must be what the simulated clock holds.
# Usage: examples_test.sh BIN-DIR SOURCE-DIR WITH-ORVELLE(0|1)
set -euo pipefail
bin=$(realpath "$1") source=$(realpath "$2") with_orvelle=$3
here=$(realpath "$(dirname "$0")")
tmp=$(mktemp -d)
work=$tmp
sim_pid=
. "$here/common.sh"
. "$source/orvelle/tests/drive_window.sh"
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  dw_cleanup
  rm -rf "$tmp"
}
trap cleanup EXIT
examples=$source/docs/examples

for program in kordlink orvelle; do
  cc -std=c11 -Wall -Wextra -Werror -o "$tmp/${program}_call" "$examples/${program}_call.c" ||
    fail "$program example in C does not build"
done

# A fresh simulated clock for each run, so both see the same frames.
n=0
for example in "python3 $examples/kordlink_call.py" "$tmp/kordlink_call"; do
  n=$((n + 1))
  work=$tmp/kordlink-$n
  mkdir -p "$work"
  start_talvix_sim "$bin" --scenario "$here/examples_kordlink.scn"
  KORDLINK="$bin/kordlink" KORDLINK_COM1="$work/com1" $example "$work" >"$work/out" ||
    fail "$example ended with $?"
  diff -u "$here/examples_kordlink.expected" "$work/out" || fail "$example printed something else"
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=
done

[ "$with_orvelle" = 1 ] || { echo "kordlink examples complete (orvelle not built)"; exit 0; }

# orvelle waits for a person to press "Ler Prova": a click on a virtual display
# stands in for one while the example waits for orvelle to end.
dw_init "$bin" "$tmp/display"
dw_start_display
for example in "python3 $examples/orvelle_call.py" "$tmp/orvelle_call"; do
  n=$((n + 1))
  dw_init "$bin" "$tmp/orvelle-$n"
  mkdir -p "$dw_work/drive_c"
  dw_start_sim
  QT_QPA_PLATFORM=xcb ORVELLE="$bin/orvelle" ORVELLE_COM1="$dw_work/com1" \
    $example "$dw_work/drive_c" >"$dw_work/out" 2>"$dw_work/err" &
  dw_watch $!
  dw_press read
  dw_wait 60 || fail "$example did not end"
  [ "$dw_status" = 0 ] || { cat "$dw_work/err" >&2; fail "$example ended with $dw_status"; }
  diff -u "$here/examples_orvelle.expected" "$dw_work/out" || fail "$example printed something else"
  dw_stop_sim
done
echo "examples complete: kordlink and orvelle, from Python and from C"
