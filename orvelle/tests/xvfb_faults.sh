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
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${ORVELLE_FAULTS_DISPLAY:-}" ]; then
  # A display of our own.
  ORVELLE_FAULTS_DISPLAY=1 exec "$(dirname "$0")/with_display.sh" timeout 140 "$0" "$@"
fi
source "$here/drive_window.sh"
root=$(mktemp -d)
trap 'dw_cleanup; rm -rf "$root"' EXIT
trap 'exit 1' TERM INT

# new_case NAME < SCENARIO: a folder with a drive C holding RACE1, fenmar-sim
# started on the scenario.
new_case() {
  dw_init "$1" "$root/$2"
  mkdir -p "$dw_work/drive_c/RACE1"
  cat >"$dw_work/scenario"
  dw_start_sim "$dw_work/scenario"
}

# The first N records of a scenario made by make_records, each with CR LF.
expected_records() {
  local i
  for i in $(seq "$1"); do printf '%04d PT-2026-%07d 10:15:32\r\n' "$i" "$((i * 7919))"; done
}
make_records() {
  local i
  for i in $(seq "$1"); do printf 'record "%04d PT-2026-%07d 10:15:32"\n' "$i" "$((i * 7919))"; done
}
# Waits up to $1 seconds for orvelle to end by itself with status $2.
ends_by_itself_with() {
  dw_wait "$1" || dw_fail "orvelle did not end by itself"
  [ "$dw_status" = "$2" ] || dw_fail "orvelle ended with $dw_status, expected $2"
}

# --- killed with SIGKILL mid-read
new_case "$1" killed < <(make_records 60; echo end)
dw_start_orvelle P1100RACE1
dw_press read
for _ in $(seq 200); do [ "$(dw_acks)" -ge 8 ] && break; sleep 0.05; done
[ "$(dw_acks)" -ge 8 ] || dw_fail "the read did not get going"
dw_kill KILL
sleep 0.5 # the clock takes in what was already on the line
dw_stop_sim
out=$dw_work/drive_c/RACE1/FEN4X.TXT
acked=$(($(dw_acks) - 1)) # the first ACK is the one after the clock's answer
kept=$(grep -c $'\r$' "$out" || true)
[ "$kept" -lt 60 ] || dw_fail "the kill came after the read had ended"
[ "$kept" -ge "$acked" ] || dw_fail "$acked records acknowledged, only $kept in FEN4X.TXT"
[ "$kept" -le $((acked + 1)) ] || dw_fail "$kept records in FEN4X.TXT, only $acked acknowledged"
cmp <(expected_records "$kept") "$out" || dw_fail "FEN4X.TXT is not the first $kept records, whole"
echo "killed mid-read: $acked records acknowledged, $kept whole records in FEN4X.TXT"

# --- line hung up after three records
new_case "$1" hangup < <(make_records 3; echo hangup)
dw_start_orvelle P1100RACE1
dw_press read
# 2 s to settle the line, the records, 2 s of the failure message.
ends_by_itself_with 30 4 # the line was lost
dw_stop_sim
cmp <(expected_records 3) "$dw_work/drive_c/RACE1/FEN4X.TXT" || dw_fail "FEN4X.TXT is not the three records"
[ "$(dw_acks)" = 4 ] || dw_fail "expected 4 ACKs, saw $(dw_acks)"
echo "line hung up: orvelle ended by itself with 4, 3 records kept"

# --- device gone before the click
new_case "$1" vanished < <(make_records 3)
dw_stop_sim
[ ! -e "$dw_work/com1" ] || dw_fail "the link is still there"
dw_start_orvelle P1100RACE1
dw_press read
ends_by_itself_with 10 3 # the port did not open
[ ! -e "$dw_work/drive_c/RACE1/FEN4X.TXT" ] || dw_fail "FEN4X.TXT written without a line"
echo "device gone: orvelle ended by itself with 3, no FEN4X.TXT"
