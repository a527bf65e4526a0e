#!/usr/bin/env bash
# One lock for every run of ours: kordlink and the real orvelle window on one
# pseudo-terminal, each started while the other holds the line.
#  - kordlink mid-GV against a slow talvix-sim: orvelle is refused at once
#    (status 3, the holder named on standard error), and kordlink's run ends
#    with 0, its file and every byte on the wire as when it runs alone;
#  - orvelle mid-read against fenmar-sim: kordlink is refused (code 6, the
#    holder named), and orvelle's read ends with 0 and its records, the clock
#    having had none of kordlink's bytes;
#  - orvelle killed with SIGKILL mid-read: nothing holds the port after it,
#    and the next run reads the rest.
# Usage: xvfb_port_lock.sh BIN-DIR   (BIN-DIR holds orvelle, kordlink, the
# simulators, wire-log and clock-ports)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${ORVELLE_LOCK_DISPLAY:-}" ]; then
  # A display of our own.
  ORVELLE_LOCK_DISPLAY=1 exec "$(dirname "$0")/with_display.sh" timeout 170 "$0" "$@"
fi
source "$here/drive_window.sh"
bin=$(cd "$1" && pwd)
golden=$here/../../kordlink/tests/golden/gv
root=$(mktemp -d)
talvix_pid=
kordlink_pid=
cleanup() {
  [ -n "$kordlink_pid" ] && kill "$kordlink_pid" 2>/dev/null
  [ -n "$talvix_pid" ] && kill "$talvix_pid" 2>/dev/null
  dw_cleanup
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 1' TERM INT

# orvelle_said TEXT: orvelle's one line on standard error is "orvelle: TEXT".
orvelle_said() {
  [ "$(cat "$dw_work/orvelle.err")" = "orvelle: $1" ] ||
    dw_fail "orvelle said \"$(cat "$dw_work/orvelle.err")\", not \"orvelle: $1\""
}
# holder_seen TEXT: what clock-ports says of the port's holder.
holder_seen() {
  "$bin/clock-ports" "$dw_work/com1" | grep -qxF "  held by another program: $1" ||
    dw_fail "clock-ports does not say \"held by another program: $1\": $("$bin/clock-ports" "$dw_work/com1")"
}
records() {
  local i
  for i in $(seq "$1" "$2"); do printf '%04d\r\n' "$i"; done
}

# --- kordlink holds the port: its GV takes some seconds, a byte every 40 ms.
dw_init "$bin" "$root/kordlink-first"
mkdir -p "$dw_work/drive_c/RACE1"
printf 'frame\nstatus O\nanswer O\ndefault\nbyte-delay-ms 40\n' >"$dw_work/slow.scn"
"$bin/talvix-sim" --scenario "$dw_work/slow.scn" --link "$dw_work/com1" --log "$dw_work/sim.log" \
  --ready "$dw_work/sim.ready" >/dev/null 2>"$dw_work/sim.err" &
talvix_pid=$!
for _ in $(seq 200); do [ -s "$dw_work/sim.ready" ] && break; sleep 0.05; done
[ -s "$dw_work/sim.ready" ] || dw_fail "talvix-sim did not come up"
KORDLINK_COM1=$dw_work/com1 KORDLINK_TIMEOUT=10 "$bin/kordlink" 1 GV "$dw_work/gv.txt" </dev/null \
  >"$dw_work/kordlink.out" 2>"$dw_work/kordlink.err" &
kordlink_pid=$!
for _ in $(seq 200); do [ "$(dw_wire_log count H 41 44 47 53)" -ge 1 ] && break; sleep 0.02; done
[ "$(dw_wire_log count H 41 44 47 53)" -ge 1 ] || dw_fail "kordlink did not reach the clock"
holder_seen "yes, pid $kordlink_pid (kordlink)"
dw_start_orvelle P1100RACE1
dw_press read
dw_wait 10 || dw_fail "orvelle did not end by itself on a port kordlink holds"
kill -0 "$kordlink_pid" 2>/dev/null || dw_fail "kordlink ended before orvelle tried the port"
[ "$dw_status" = 3 ] || dw_fail "orvelle on a port kordlink holds ended with $dw_status, not 3"
orvelle_said "COM1 ($dw_work/com1): cannot open: held by another program: pid $kordlink_pid (kordlink)"
status=0
wait "$kordlink_pid" || status=$?
kordlink_pid=
[ "$status" = 0 ] || dw_fail "kordlink ended with $status: $(cat "$dw_work/kordlink.err")"
kill "$talvix_pid"
wait "$talvix_pid" || true
talvix_pid=
cmp "$golden/expected.out" "$dw_work/gv.txt" || dw_fail "kordlink's file is not the GV of a run alone"
diff "$golden/expected.wire" <("$bin/wire-log" transcript "$dw_work/sim.log") >&2 ||
  dw_fail "the wire is not kordlink's GV alone"
[ ! -e "$dw_work/drive_c/RACE1/FEN4X.TXT" ] || dw_fail "the refused orvelle wrote FEN4X.TXT"
echo "kordlink first: orvelle refused with 3 naming kordlink; kordlink's GV whole, alone on the wire"

# --- orvelle holds the port mid-read: a record every 800 ms.
dw_init "$bin" "$root/orvelle-first"
mkdir -p "$dw_work/drive_c/RACE1"
printf 'record-delay 800\nrecord "0001"\nrecord "0002"\nrecord "0003"\nrecord "0004"\nend\n' >"$dw_work/scenario"
dw_start_sim "$dw_work/scenario"
dw_start_orvelle P1100RACE1
dw_press read
for _ in $(seq 200); do [ "$(dw_acks)" -ge 1 ] && break; sleep 0.05; done
[ "$(dw_acks)" -ge 1 ] || dw_fail "the read did not get going"
holder_seen "yes, pid $dw_orvelle_pid (orvelle)"
status=0
KORDLINK_COM1=$dw_work/com1 KORDLINK_TIMEOUT=2 timeout 30 "$bin/kordlink" 1 GV "$dw_work/gv.txt" </dev/null \
  >"$dw_work/kordlink.out" 2>"$dw_work/kordlink.err" || status=$?
dw_running || dw_fail "orvelle ended while kordlink tried its port"
[ "$status" = 6 ] || dw_fail "kordlink on a port orvelle holds ended with $status, not 6"
grep -qxF "kordlink: cannot open COM1 ($dw_work/com1): held by another program: pid $dw_orvelle_pid (orvelle)" \
  "$dw_work/kordlink.err" || dw_fail "kordlink did not name orvelle: $(cat "$dw_work/kordlink.err")"
dw_wait 30 || dw_fail "orvelle did not end by itself"
[ "$dw_status" = 0 ] || dw_fail "orvelle ended with $dw_status, not 0: $(cat "$dw_work/orvelle.err")"
[ ! -s "$dw_work/orvelle.err" ] || dw_fail "orvelle said: $(cat "$dw_work/orvelle.err")"
sleep 0.2 # the clock takes in what was still on the line
dw_stop_sim
cmp <(records 1 4) "$dw_work/drive_c/RACE1/FEN4X.TXT" || dw_fail "FEN4X.TXT is not the four records"
[ "$(dw_acks)" = 5 ] || dw_fail "expected 5 ACKs, saw $(dw_acks)"
[ "$(dw_wire_log count H 41 44 47 53)" = 0 ] || dw_fail "kordlink's status query reached orvelle's clock"
echo "orvelle first: kordlink refused with 6 naming orvelle; orvelle's read whole, 4 records"

# --- orvelle killed mid-read: the lock goes with the process.
dw_init "$bin" "$root/killed"
mkdir -p "$dw_work/drive_c/RACE1"
printf 'record "0001"\nrecord "0002"\nrecord "0003"\nrecord "0004"\nstall-after 2\nend\n' >"$dw_work/scenario"
dw_start_sim "$dw_work/scenario"
dw_start_orvelle P1100RACE1
dw_press read
for _ in $(seq 200); do [ "$(dw_acks)" -ge 3 ] && break; sleep 0.05; done
[ "$(dw_acks)" -ge 3 ] || dw_fail "the read did not get going"
holder_seen "yes, pid $dw_orvelle_pid (orvelle)"
dw_kill KILL
holder_seen no
dw_start_orvelle P1100RACE1
dw_press read
dw_wait 30 || dw_fail "the run after the kill did not end by itself"
[ "$dw_status" = 0 ] || dw_fail "the run after the kill ended with $dw_status: $(cat "$dw_work/orvelle.err")"
sleep 0.2
dw_stop_sim
cmp <(records 3 4) "$dw_work/drive_c/RACE1/FEN4X.TXT" || dw_fail "FEN4X.TXT is not the records after the kill"
cmp <(records 1 2) "$dw_work"/drive_c/RACE1/FEN4X-*.TXT || dw_fail "the killed run's records were not kept aside"
echo "killed mid-read: the port free at once, the next run read records 3 and 4"
