#!/usr/bin/env bash
# The real orvelle on a virtual X display, one run per way a run can end,
# each checked by its exit status (the management program learns from it
# whether FEN4X.TXT holds a whole race) and by what it told on standard
# error: one line for a failure, naming the port's device or the file and
# the system's reason; nothing for a whole read; nothing on standard output.
# Usage: xvfb_exit_status.sh BIN-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${ORVELLE_EXIT_DISPLAY:-}" ]; then
  # A display of our own.
  ORVELLE_EXIT_DISPLAY=1 exec "$(dirname "$0")/with_display.sh" timeout 400 "$0" "$@"
fi
source "$here/drive_window.sh"
bin=$1
root=$(mktemp -d)
trap 'dw_cleanup; rm -rf "$root"' EXIT
trap 'exit 1' TERM INT

# new_case NAME [SCENARIO]: a drive C holding RACE1, fenmar-sim on the
# scenario, or no clock at all when none is given.
new_case() {
  dw_init "$bin" "$root/$1"
  mkdir -p "$dw_work/drive_c/RACE1"
  if [ $# -gt 1 ]; then
    printf '%s\n' "$2" >"$dw_work/scenario"
    dw_start_sim "$dw_work/scenario"
  fi
}

# expect STATUS SECONDS WHAT: orvelle ends by itself within SECONDS, with STATUS.
expect() {
  dw_wait "$2" || dw_fail "$3: orvelle did not end by itself"
  dw_stop_sim
  [ "$dw_status" = "$1" ] || dw_fail "$3: orvelle ended with $dw_status, not $1"
  printf '%s\t%s\n' "$1" "$3"
}

# Clicks "Ler Prova" until the message box shows, then closes it with Enter.
refused_with_message_box() {
  local box= _ try
  for try in 1 2 3 4 5; do
    xdotool mousemove --window "$dw_wid" 184 108 click 1 2>/dev/null || true
    for _ in $(seq 40); do
      box=$(xdotool search --onlyvisible --name '^Orvelle$' 2>/dev/null | head -1) || true
      [ -n "$box" ] && break 2
      sleep 0.05
    done
  done
  [ -n "$box" ] || dw_fail "no message box"
  sleep 0.3
  xdotool mousemove --window "$box" 5 5 key Return 2>/dev/null || true
}

# told TEXT: standard error holds exactly one "orvelle: " line, and it
# starts with "orvelle: TEXT"; told nothing: no such line at all.
told() {
  local lines
  lines=$(grep -c '^orvelle: ' "$dw_work/orvelle.err" || true)
  [ -s "$dw_work/orvelle.out" ] && dw_fail "orvelle wrote on standard output"
  if [ "$1" = nothing ]; then
    [ "$lines" = 0 ] || dw_fail "a whole read told: $(grep '^orvelle: ' "$dw_work/orvelle.err")"
    return 0
  fi
  [ "$lines" = 1 ] || dw_fail "expected one line on standard error, saw $lines: $(cat "$dw_work/orvelle.err")"
  grep '^orvelle: ' "$dw_work/orvelle.err" | grep -qF "orvelle: $1" ||
    dw_fail "expected \"orvelle: $1\", saw \"$(grep '^orvelle: ' "$dw_work/orvelle.err")\""
  printf '\t%s\n' "$(grep '^orvelle: ' "$dw_work/orvelle.err")"
}

records() {
  local i
  for i in $(seq "$1"); do printf 'record "%04d"\n' "$i"; done
}

new_case complete "$(records 3; echo end)"
dw_start_orvelle P1100RACE1
dw_press read
expect 0 30 "read complete"
told nothing
[ "$(grep -c $'\r$' "$dw_work/drive_c/RACE1/FEN4X.TXT")" = 3 ] || dw_fail "FEN4X.TXT is not the three records"

# The management program made C:\race1 and names it RACE1: the folder is
# found as its drive finds it, and the old file is kept aside whatever its
# case, with a word on where it went.
new_case other-case "$(records 2; echo end)"
mv "$dw_work/drive_c/RACE1" "$dw_work/drive_c/race1"
printf 'old\r\n' >"$dw_work/drive_c/race1/fen4x.txt"
dw_start_orvelle P1100RACE1
dw_press read
expect 0 30 "folder named in another case"
told "the records of the earlier read in $dw_work/drive_c/race1/fen4x.txt are kept in $dw_work/drive_c/race1/FEN4X-"
kept=$(cd "$dw_work/drive_c/race1" && ls FEN4X-*.TXT)
[ "$(ls "$dw_work/drive_c/race1" | tr '\n' ' ')" = "$kept FEN4X.TXT " ] ||
  dw_fail "race1 holds $(ls "$dw_work/drive_c/race1")"
[ "$(cat "$dw_work/drive_c/race1/$kept")" = $'old\r' ] || dw_fail "$kept does not hold the old records"
[ "$(grep -c $'\r$' "$dw_work/drive_c/race1/FEN4X.TXT")" = 2 ] || dw_fail "FEN4X.TXT is not the two records"

new_case refused "$(records 1; echo end)"
dw_start_orvelle p1100RACE1
refused_with_message_box
expect 2 10 "start argument refused"
told 'start argument "p1100RACE1" refused: it takes 10 characters'
[ "$(dw_commands)" = 0 ] || dw_fail "a refused start argument reached the clock"

new_case ambiguous "$(records 1; echo end)"
rmdir "$dw_work/drive_c/RACE1"
mkdir "$dw_work/drive_c/race1" "$dw_work/drive_c/Race1"
dw_start_orvelle P1100RACE1
refused_with_message_box
expect 2 10 "two folders that differ only in case"
told "start argument \"P1100RACE1\" refused: folder RACE1 is missing in $dw_work/drive_c, and both "

new_case no-port
dw_start_orvelle P1100RACE1
dw_press read
expect 3 10 "port missing"
told "COM1 ($dw_work/com1): cannot open: No such file or directory"

new_case not-a-terminal
printf 'not a terminal' >"$dw_work/com1"
dw_start_orvelle P1100RACE1
dw_press read
expect 3 10 "port that is not a terminal"
told "COM1 ($dw_work/com1): cannot open: "

new_case silent "answer none"
dw_start_orvelle P1100RACE1
dw_press read
expect 4 15 "clock silent"
told "COM1 ($dw_work/com1): no answer from the clock to the race-read command"

new_case no-folder "$(records 2; echo end)"
rmdir "$dw_work/drive_c/RACE1"
dw_start_orvelle P1100RACE1
dw_press read
expect 5 15 "record not stored"
told "record 1 not stored: cannot write to $dw_work/drive_c/RACE1/FEN4X.TXT: No such file or directory"

# The record that could not be stored stays in the clock: a second read on
# the same fenmar-sim, with the folder back, gets all three.
new_case unstored-then-again "$(records 3; echo end)"
rmdir "$dw_work/drive_c/RACE1"
dw_start_orvelle P1100RACE1
dw_press read
dw_wait 15 || dw_fail "first read: orvelle did not end by itself"
[ "$dw_status" = 5 ] || dw_fail "first read: orvelle ended with $dw_status, not 5"
mkdir "$dw_work/drive_c/RACE1"
dw_start_orvelle P1100RACE1
dw_press read
expect 0 30 "read again after a record not stored"
[ "$(tr -d '\r' <"$dw_work/drive_c/RACE1/FEN4X.TXT" | tr '\n' ' ')" = "0001 0002 0003 " ] ||
  dw_fail "FEN4X.TXT holds $(tr -d '\r' <"$dw_work/drive_c/RACE1/FEN4X.TXT" | tr '\n' ' ')"

new_case nak "answer 15"
dw_start_orvelle P1100RACE1
dw_press read
expect 6 20 "NAK limit reached"
told "COM1 ($dw_work/com1): the clock refused the race-read command 11 times"
[ "$(dw_commands)" = 11 ] || dw_fail "expected 11 race-read commands, saw $(dw_commands)"

# NAK once, then nothing: a silent clock, not a clock that keeps refusing.
new_case nak-then-silent "$(printf 'answer 15\nanswer none\n'; records 1; echo end)"
dw_start_orvelle P1100RACE1
dw_press read
expect 4 20 "NAK, then silence"
told "COM1 ($dw_work/com1): the clock answered NAK to the race-read command, then fell silent"

new_case old-file "$(records 1; echo end)"
mkdir -p "$dw_work/drive_c/RACE1/FEN4X.TXT/kept"
dw_start_orvelle P1100RACE1
dw_press read
expect 7 15 "old FEN4X.TXT not deletable"
told "cannot delete the old $dw_work/drive_c/RACE1/FEN4X.TXT: Is a directory"
[ "$(dw_commands)" = 0 ] || dw_fail "the line was used with the old file in place"

# More records than one read takes, a short pause per record.
new_case cap "$(echo 'delay 0'; records 1002; echo end)"
dw_start_orvelle P1002RACE1
dw_press read
expect 8 120 "more records than one read takes"
told "COM1 ($dw_work/com1): the clock holds more than the 1001 records one read takes"
[ "$(grep -c $'\r$' "$dw_work/drive_c/RACE1/FEN4X.TXT")" = 1001 ] || dw_fail "FEN4X.TXT does not hold 1001 records"
[ "$(dw_acks)" = 1002 ] || dw_fail "expected 1002 ACKs, saw $(dw_acks)"

new_case sair "$(echo 'record-delay 1500'; records 3; echo end)"
dw_start_orvelle P1100RACE1
dw_press read
dw_press exit
expect 9 10 "SAIR during the read"
told "the race read was ended by SAIR before it finished"

# SAIR before any read: last week's FEN4X.TXT is still there, and the status
# says no read ran.
new_case sair-before-read "$(records 1; echo end)"
printf 'last week\r\n' >"$dw_work/drive_c/RACE1/FEN4X.TXT"
dw_start_orvelle P1100RACE1
dw_press exit
expect 9 10 "SAIR before any read"
told "ended by SAIR before any race read: FEN4X.TXT, if there, is an earlier read's, left as it was"
[ "$(dw_commands)" = 0 ] || dw_fail "SAIR reached the clock"

# No display at all: one line that says how to give one, and status 10.
new_case no-display
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ORVELLE_DRIVE_C="$dw_work/drive_c" \
  "$bin/orvelle" P1100RACE1 >"$dw_work/orvelle.out" 2>"$dw_work/orvelle.err" || status=$?
[ "$status" = 10 ] || dw_fail "no display: orvelle ended with $status, not 10"
printf '10\tno display\n'
told "no display to show the window on: set DISPLAY"

# The display lost mid-read: status 10, the reason, the trace's exit line,
# and the records stored before it kept.
new_case display-lost "$(echo 'record-delay 1500'; records 4; echo end)"
shown_on=$DISPLAY
dw_start_display
ORVELLE_TRACE=$dw_work/trace.log dw_start_orvelle P1100RACE1
dw_press read
for _ in $(seq 200); do (($(dw_acks) >= 3)) && break; sleep 0.05; done
kill "$dw_xvfb_pid"
wait "$dw_xvfb_pid" 2>/dev/null || true
dw_xvfb_pid=
export DISPLAY=$shown_on
expect 10 10 "display lost mid-read"
told "the display was lost: "
[ "$(tr -d '\r' <"$dw_work/drive_c/RACE1/FEN4X.TXT" | tr '\n' ' ')" = "0001 0002 " ] ||
  dw_fail "FEN4X.TXT holds $(tr -d '\r' <"$dw_work/drive_c/RACE1/FEN4X.TXT" | tr '\n' ' ')"
[ "$("$bin/wire-log" notes "$dw_work/trace.log" | tail -1)" = "exit 10" ] ||
  dw_fail "the trace does not end with its exit line: $("$bin/wire-log" notes "$dw_work/trace.log" | tail -2)"

# Started with standard error closed, as a daemon starts its children: the
# failure's line goes nowhere (never into the display's connection) and the
# run ends by itself.
new_case stderr-closed "answer none"
ORVELLE_COM1=$dw_work/com1 ORVELLE_DRIVE_C=$dw_work/drive_c QT_QPA_PLATFORM=xcb \
  "$bin/orvelle" P1100RACE1 >"$dw_work/orvelle.out" 2>&- &
dw_pid=$! dw_orvelle_pid=$! dw_status=
dw_find_window || dw_fail "standard error closed: no window"
dw_press read
expect 4 20 "standard error closed"
[ ! -s "$dw_work/orvelle.out" ] || dw_fail "standard error closed: a line went to standard output"

# A port the user may not open, where the test can arrange one: root opens
# any file.
if [ "$(id -u)" != 0 ]; then
  new_case no-permission
  : >"$dw_work/com1"
  chmod 000 "$dw_work/com1"
  dw_start_orvelle P1100RACE1
  dw_press read
  expect 3 10 "port without permission"
  told "COM1 ($dw_work/com1): cannot open: Permission denied; the user must be in the group owning the device"
fi
