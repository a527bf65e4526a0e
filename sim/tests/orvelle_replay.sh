#!/usr/bin/env bash
# A race read through orvelle's window against fenmar-sim, then against
# fenmar-sim replaying the first run's wire log, and again replaying orvelle's
# own trace (ORVELLE_TRACE): each replayed read must leave the same FEN4X.TXT,
# end with the same status and put the same bytes on the wire. A recording that expects other bytes than orvelle sends must report
# the first that differs.
# Usage: orvelle_replay.sh BIN-DIR   (BIN-DIR holds orvelle and fenmar-sim)
set -euo pipefail
bin=$(cd "$1" && pwd)
drive=$(cd "$(dirname "$0")/../../orvelle/tests" && pwd)/drive_window.sh
work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
source "$(dirname "$0")/replay_checks.sh"

cat >"$work/scenario" <<'SCENARIO'
answer 15
answer 06
record "0001 PT-2026-0012345 10:15:32"
record "0002" 00 0D "X" | D8
record "0003 last" 01
end
SCENARIO

# drive NAME OPTION...: one race read in $work/NAME; its status in $work/NAME/status.
drive() {
  local name=$1 rc=0
  shift
  "$drive" --work "$work/$name" --arg P1100RACE1 --press read --timeout 40 "$@" "$bin" || rc=$?
  [ "$rc" != 125 ] || fail "$name: the driver could not do its part"
}

mkdir -p "$work/recorded"
ORVELLE_TRACE=$work/recorded/trace.log drive recorded --scenario "$work/scenario"
drive replayed --replay "$work/recorded/sim.log"
same_run "race read" "$work/recorded" "$work/replayed" status drive_c/RACE1/FEN4X.TXT
rec=$work/recorded

# orvelle's own trace holds the same wire bytes, and replays as well.
diff <(wire_bytes "$rec/sim.log") <(wire_bytes "$rec/trace.log") >"$work/diff" ||
  fail "orvelle's trace and the simulator's log differ" "$work/diff"
drive traced --replay "$rec/trace.log"
same_run "race read from orvelle's trace" "$rec" "$work/traced" status drive_c/RACE1/FEN4X.TXT

# The recording's first ACK turned into a NAK: orvelle's ACK, the 13th host
# byte after two commands, is not what the recording holds.
first_ack=$(grep -n '^[0-9]* H 06$' "$rec/sim.log" | head -1 | cut -d: -f1)
sed "${first_ack}s/ H 06\$/ H 15/" "$rec/sim.log" >"$work/altered.log"
drive other --replay "$work/altered.log"
grep -q "^fenmar-sim: replay differs at host byte 13 (recording line $first_ack): expected 15, got 06\$" \
  "$work/other/sim.err" || fail "no report of host byte 13" "$work/other/sim.err" "$work/other/sim.log"
grep -q "^[0-9]* # replay differs at host byte 13 " "$work/other/sim.log" ||
  fail "the log holds no report" "$work/other/sim.log"
echo "altered recording: $(cat "$work/other/sim.err")"
