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
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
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

# orvelle waits for a person to press "Ler Prova": drive-window starts the
# example on a virtual display with fenmar-sim as the clock, and clicks while
# the example waits for orvelle to end.
for example in "python3 $examples/orvelle_call.py" "$tmp/orvelle_call"; do
  n=$((n + 1))
  work=$tmp/orvelle-$n
  mkdir -p "$work/drive_c"
  code=0
  ORVELLE="$bin/orvelle" ORVELLE_COM1="$work/com1" \
    "$bin/drive-window" --work "$work" --press read --timeout 60 "$bin" -- $example "$work/drive_c" || code=$?
  [ "$code" = 0 ] || { cat "$work/orvelle.err" >&2; fail "$example ended with $code"; }
  diff -u "$here/examples_orvelle.expected" "$work/orvelle.out" || fail "$example printed something else"
done
echo "examples complete: kordlink and orvelle, from Python and from C"
