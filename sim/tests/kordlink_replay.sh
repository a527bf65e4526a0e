#!/usr/bin/env bash
# kordlink against talvix-sim, then against talvix-sim replaying the first
# run's wire log, and again replaying kordlink's own trace (KORDLINK_TRACE):
# each replay must give the same exit code, output file and bytes on the wire
# (GS, GR, GV, SR, RR). A replay against another command
# must report the first host byte that differs.
# Usage: kordlink_replay.sh BIN-DIR GOLDEN-DIR   (BIN-DIR holds kordlink and talvix-sim)
set -euo pipefail
bin=$(cd "$1" && pwd)
golden=$(cd "$2" && pwd)
work=$(mktemp -d)
sim_pid= kord_pid=
cleanup() {
  [ -n "$kord_pid" ] && kill -9 "$kord_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  exec 3>&- || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/replay_checks.sh"

# run DIR COMMAND SIM-OPTION...: talvix-sim with the options, then
# `kordlink 1 COMMAND DIR/out.txt [input.txt]` with DIR/keys as its keyboard;
# for RR, Escape once the console has shown "Ring received..." twice.
# Leaves DIR/sim.log, DIR/sim.err, DIR/console, DIR/out.txt and DIR/status.
run() {
  local dir=$1 command=$2 case_dir=$golden/${3:-}
  shift 3
  mkdir -p "$dir"
  "$bin/talvix-sim" --link "$dir/com1" --log "$dir/sim.log" --ready "$dir/ready" --max-seconds 60 "$@" \
    >/dev/null 2>"$dir/sim.err" &
  sim_pid=$!
  for _ in $(seq 200); do [ -s "$dir/ready" ] && break; sleep 0.05; done
  [ -s "$dir/ready" ] || fail "talvix-sim did not get ready" "$dir/sim.err"
  local input=()
  [ -f "$case_dir/input.txt" ] && input=("$case_dir/input.txt")
  mkfifo "$dir/keys"
  exec 3<>"$dir/keys"
  KORDLINK_COM1=$dir/com1 KORDLINK_TRACE=$dir/trace.log "$bin/kordlink" 1 "$command" "$dir/out.txt" "${input[@]}" <"$dir/keys" \
    >"$dir/console" 2>"$dir/stderr" &
  kord_pid=$!
  local pressed= _
  for _ in $(seq 1200); do
    kill -0 "$kord_pid" 2>/dev/null || break
    if [ "$command" = RR ] && [ -z "$pressed" ] && [ "$(grep -o 'Ring received\.\.\.' "$dir/console" | wc -l)" -ge 2 ]; then
      printf '\033' >&3
      pressed=1
    fi
    if [ -n "${ESCAPE_WHEN_DIFFERS:-}" ] && grep -q "replay differs" "$dir/sim.err"; then
      printf '\033\033' >&3
    fi
    sleep 0.05
  done
  local code=0
  kill -0 "$kord_pid" 2>/dev/null && kill -9 "$kord_pid"
  wait "$kord_pid" || code=$?
  kord_pid=
  echo "$code" >"$dir/status"
  exec 3>&-
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" || true
  sim_pid=
}

for pair in GS:gs-ready GR:gr GV:gv SR:sr RR:rr; do
  command=${pair%%:*} name=${pair#*:}
  scenario=()
  [ -f "$golden/$name/scenario.scn" ] && scenario=(--scenario "$golden/$name/scenario.scn")
  run "$work/$name/recorded" "$command" "$name" "${scenario[@]}"
  run "$work/$name/replayed" "$command" "$name" --replay "$work/$name/recorded/sim.log"
  same_run "$command" "$work/$name/recorded" "$work/$name/replayed" status out.txt
  # kordlink's own trace holds the same wire bytes, and replays as well.
  diff <(wire_bytes "$work/$name/recorded/sim.log") <(wire_bytes "$work/$name/recorded/trace.log") >"$work/diff" ||
    fail "$command: kordlink's trace and the simulator's log differ" "$work/diff"
  run "$work/$name/traced" "$command" "$name" --replay "$work/$name/recorded/trace.log"
  same_run "$command from kordlink's trace" "$work/$name/recorded" "$work/$name/traced" status out.txt
  [ ! -s "$work/$name/recorded/stderr" ] || fail "$command: kordlink wrote to standard error" "$work/$name/recorded/stderr"
done

# The GV recording played to GR: the command code is the eighth host byte.
ESCAPE_WHEN_DIFFERS=1 run "$work/other" GR gr --replay "$work/gv/recorded/sim.log"
expected="talvix-sim: replay differs at host byte 8 (recording line "
grep -q "^$expected[0-9]*): expected 76, got 72$" "$work/other/sim.err" ||
  fail "GR against the GV recording: no report of host byte 8" "$work/other/sim.err"
grep -q "^[0-9]* # replay differs at host byte 8 " "$work/other/sim.log" ||
  fail "GR against the GV recording: the log holds no report" "$work/other/sim.log"
[ "$(grep -c "replay differs" "$work/other/sim.err")" = 1 ] || fail "more than the first difference reported" "$work/other/sim.err"
echo "GR against the GV recording: $(cat "$work/other/sim.err")"
