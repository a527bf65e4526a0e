#!/usr/bin/env bash
# The real orvelle on a virtual X display, "Ler Prova" clicked with the mouse,
# fenmar-sim as the clock on COM1, under faults:
#  - orvelle killed with SIGKILL in the middle of a race read: every record it
#    had acknowledged to the clock is in FEN4X.TXT, whole;
#  - the line hung up after three records: the program ends by itself,
#    keeping the three records;
#  - the device gone before the click: the program ends by itself, no file.
# Usage: xvfb_faults.sh BIN-DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
if [ -z "${ORVELLE_FAULTS_DISPLAY:-}" ]; then
  # A display number of our own, away from the 99 that other runs start at.
  ORVELLE_FAULTS_DISPLAY=1 exec xvfb-run -a -n $((200 + RANDOM % 600)) -s "-screen 0 640x480x24" timeout 140 "$0" "$@"
fi

work=$(mktemp -d)
sim_pid= orv_pid= case_dir= wid=
cleanup() {
  [ -n "$orv_pid" ] && kill -9 "$orv_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT
fail() { echo "FAIL: $1"; [ -f "$case_dir/sim.log" ] && { echo "--- fenmar-sim log"; cat "$case_dir/sim.log"; }; exit 1; }

# new_case NAME < SCENARIO: a folder with a drive C holding RACE1, fenmar-sim
# started on the scenario.
new_case() {
  case_dir=$work/$1
  mkdir -p "$case_dir/drive_c/RACE1"
  cat >"$case_dir/scenario"
  "$bin/fenmar-sim" --scenario "$case_dir/scenario" --link "$case_dir/com1" --log "$case_dir/sim.log" \
    >"$case_dir/sim.out" &
  sim_pid=$!
  for _ in $(seq 100); do [ -L "$case_dir/com1" ] && [ -s "$case_dir/sim.out" ] && break; sleep 0.1; done
  [ -L "$case_dir/com1" ] || fail "fenmar-sim did not come up"
}

stop_sim() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  sim_pid=
}

# start_orvelle: the window shown, "Ler Prova" clicked, again when the
# command does not reach the clock (a click can get lost; a second press
# during a read is ignored).
start_orvelle() {
  ORVELLE_COM1=$case_dir/com1 ORVELLE_DRIVE_C=$case_dir/drive_c QT_QPA_PLATFORM=xcb "$bin/orvelle" P1100RACE1 &
  orv_pid=$!
  # A search can trip over a window that goes away while it looks: ask again.
  wid=
  for _ in $(seq 200); do
    wid=$(xdotool search --onlyvisible --name "^Sistema RVL - Driver para Fenmar$" 2>/dev/null | head -1) || true
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no window"
  sleep 1
  [ "${1:-}" = no-click ] && return
  for _ in 1 2 3 4 5; do
    click
    for _ in $(seq 40); do grep -q "host>clock 02 81" "$case_dir/sim.log" 2>/dev/null && return; sleep 0.1; done
  done
  fail "the click on Ler Prova did not take"
}
# "Ler Prova" sits at 144,96 and is 80 by 25 pixels.
click() { xdotool mousemove --window "$wid" 184 108 click 1 2>/dev/null || true; }

# orvelle_ends_by_itself SECONDS: it must end within that many seconds, with 0.
orvelle_ends_by_itself() {
  for _ in $(seq $(($1 * 10))); do kill -0 "$orv_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$orv_pid" 2>/dev/null && fail "orvelle did not end by itself"
  local rc=0
  wait "$orv_pid" || rc=$?
  orv_pid=
  [ "$rc" = 0 ] || fail "orvelle ended with $rc"
}

acks() { grep -c 'host>clock 06$' "$case_dir/sim.log" || true; }

# The first N records of a scenario made by make_records, each with CR LF.
expected_records() {
  local i
  for i in $(seq "$1"); do printf '%04d PT-2026-%07d 10:15:32\r\n' "$i" "$((i * 7919))"; done
}
make_records() {
  local i
  for i in $(seq "$1"); do printf 'record "%04d PT-2026-%07d 10:15:32"\n' "$i" "$((i * 7919))"; done
}

# --- killed with SIGKILL mid-read
new_case killed < <(make_records 60; echo end)
start_orvelle
for _ in $(seq 200); do [ "$(acks)" -ge 8 ] && break; sleep 0.05; done
[ "$(acks)" -ge 8 ] || fail "the read did not get going"
kill -KILL "$orv_pid"
wait "$orv_pid" 2>/dev/null || true
orv_pid=
sleep 0.5 # the clock takes in what was already on the line
stop_sim
out=$case_dir/drive_c/RACE1/FEN4X.TXT
acked=$(($(acks) - 1)) # the first ACK is the one after the clock's answer
kept=$(grep -c $'\r$' "$out" || true)
[ "$kept" -lt 60 ] || fail "the kill came after the read had ended"
[ "$kept" -ge "$acked" ] || fail "$acked records acknowledged, only $kept in FEN4X.TXT"
[ "$kept" -le $((acked + 1)) ] || fail "$kept records in FEN4X.TXT, only $acked acknowledged"
cmp <(expected_records "$kept") "$out" || fail "FEN4X.TXT is not the first $kept records, whole"
echo "killed mid-read: $acked records acknowledged, $kept whole records in FEN4X.TXT"

# --- line hung up after three records
new_case hangup < <(make_records 3; echo hangup)
start_orvelle
# 2 s to settle the line, the records, 2 s of the failure message.
orvelle_ends_by_itself 30
wait "$sim_pid" 2>/dev/null || true
sim_pid=
cmp <(expected_records 3) "$case_dir/drive_c/RACE1/FEN4X.TXT" || fail "FEN4X.TXT is not the three records"
[ "$(acks)" = 4 ] || fail "expected 4 ACKs, saw $(acks)"
echo "line hung up: orvelle ended by itself, 3 records kept"

# --- device gone before the click
new_case vanished < <(make_records 3)
stop_sim
[ ! -e "$case_dir/com1" ] || fail "the link is still there"
start_orvelle no-click
# Nothing on a line shows that a click took: click until the program ends.
for _ in 1 2 3 4 5; do
  click
  for _ in $(seq 80); do kill -0 "$orv_pid" 2>/dev/null || break 2; sleep 0.1; done
done
orvelle_ends_by_itself 1
[ ! -e "$case_dir/drive_c/RACE1/FEN4X.TXT" ] || fail "FEN4X.TXT written without a line"
echo "device gone: orvelle ended by itself, no FEN4X.TXT"
