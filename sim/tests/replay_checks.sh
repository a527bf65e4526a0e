# Sourced by the replay round trips: what a recorded run and its replay must
# share. Needs $work (a scratch folder) and $bin (where wire-log is).

fail() {
  echo "FAIL: $1"
  shift
  local f
  for f in "$@"; do echo "--- $f"; cat "$f"; done
  exit 1
}

# Every byte on the wire, one a line with its direction: "H 41".
wire_bytes() { "$bin/wire-log" transcript --per-line 1 "$1"; }

# same_run LABEL RECORDED REPLAYED STATUS OUTPUT: the two run folders hold the
# same exit status in STATUS, the same output file OUTPUT (not empty), and
# sim.log files with the same bytes on the wire, the replay's without a difference.
same_run() {
  local label=$1 rec=$2 rep=$3 status=$4 output=$5
  [ "$(cat "$rec/$status")" = "$(cat "$rep/$status")" ] ||
    fail "$label: exit status $(cat "$rec/$status") recorded, $(cat "$rep/$status") replayed" "$rep/sim.log"
  [ -s "$rec/$output" ] || fail "$label: the recorded run left no $output" "$rec/sim.log"
  cmp "$rec/$output" "$rep/$output" || fail "$label: $output differs" "$rep/sim.log"
  diff <(wire_bytes "$rec/sim.log") <(wire_bytes "$rep/sim.log") >"$work/diff" ||
    fail "$label: the bytes on the wire differ" "$work/diff"
  ! "$bin/wire-log" notes "$rep/sim.log" | grep -q "replay differs" || fail "$label: the replay saw a difference" "$rep/sim.log"
  echo "$label: exit status $(cat "$rep/$status"), same $output and $(wire_bytes "$rep/sim.log" | wc -l) wire bytes on replay"
}
