#!/usr/bin/env bash
# Runs orvelle.exe under Wine as a person at the club does, against
# fenmar-sim: a fresh Wine prefix, COM1 mapped through the registry to the
# simulator's pseudo-terminal, an Xvfb display, the buttons pressed with
# xdotool; each case checks the exit status, FEN4X.TXT in the prefix's
# drive_c and the bytes the clock saw.
#
#   run.sh BUILD_DIR WIN_BUILD_DIR [CASE...]
#
# BUILD_DIR holds bin/fenmar-sim, bin/race-table and bin/wire-log (native
# build), WIN_BUILD_DIR bin/orvelle.exe, bin/inspect_window.exe and
# bin/win_parts_test.exe (cross build). The cases table_NAME are the
# scenarios of orvelle/tests/race_table/scenarios.txt. A picture of the window is left in
# BUILD_DIR/orvelle-window-wine.png. ORVELLE_WINE_KEEP=1 keeps the work folder.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../../.." && pwd)

if (($# < 2)); then
  echo "usage: $0 BUILD_DIR WIN_BUILD_DIR [CASE...]" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd) || exit 2
win_build_dir=$(cd "$2" && pwd) || exit 2
shift 2

exe=$win_build_dir/bin/orvelle.exe
inspect=$win_build_dir/bin/inspect_window.exe
parts=$win_build_dir/bin/win_parts_test.exe
for f in "$build_dir/bin/fenmar-sim" "$exe" "$inspect" "$parts"; do
  [ -f "$f" ] || { echo "missing $f" >&2; exit 2; }
done
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "needs Xvfb and xdotool" >&2; exit 2; }

source "$source_dir/kordlink/tests/wine/wine_prefix.sh"
source "$source_dir/orvelle/tests/drive_window.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvelle-wine.XXXXXX")
xvfb_pid=""
cleanup() {
  [ -n "${wineserver:-}" ] && wine_stop_server
  dw_stop_sim
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [ -n "${ORVELLE_WINE_KEEP:-}" ]; then echo "kept $tmp" >&2; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "setting up a Wine prefix in $tmp/prefix"
wine_setup "$tmp" || exit 2
drive_c=$WINEPREFIX/drive_c
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xvfb_pid=$!
wine_wait_for 10 test -s "$tmp/display" || { echo "Xvfb did not start" >&2; exit 2; }
export DISPLAY=:$(head -n1 "$tmp/display")

# The simulator links COM1 where the registry maps it.
dw_init "$build_dir/bin" "$tmp"

# orvelle.exe started with ARG, its window found: dw_pid, dw_wid. A window
# of the title that was already there (one going away) is not taken for it.
wine_start() {
  local before
  before=$(xdotool search --name "$dw_title" 2>/dev/null) || true
  # Wine's own errors go with orvelle's standard error.
  (cd "$tmp" && WINEDEBUG=-all,err+all exec timeout "${ORVELLE_WINE_TIMEOUT:-120}" "$wine64" "$exe" "$@") \
    >"$tmp/orvelle.out" 2>"$tmp/orvelle.err" &
  dw_pid=$!
  dw_orvelle_pid=$dw_pid
  dw_wid=
  local _ id
  for _ in $(seq 400); do
    for id in $(xdotool search --onlyvisible --name "$dw_title" 2>/dev/null); do
      grep -qxF "$id" <<<"$before" || { dw_wid=$id; break; }
    done
    [ -n "$dw_wid" ] && break
    dw_running || { ended_before_window; return 1; }
    sleep 0.05
  done
  [ -n "$dw_wid" ] || { echo "no window"; return 1; }
  sleep 0.5
}

# orvelle says why on standard error on every way out; code 1 with nothing
# said is Wine ending a program it has just started (the code its server
# gives the programs it ends), and the case is worth a second run.
ended_before_window() {
  wait "$dw_pid"
  local status=$?
  echo "orvelle.exe ended before showing its window, with status $status"
  head -n 8 "$tmp/orvelle.err"
  ((status == 1)) && ! grep -q '^orvelle: ' "$tmp/orvelle.err" && : >"$tmp/never-started"
}

# expect_box SECONDS WHAT TEXT: waits for the message or input box orvelle
# shows (a window named Orvelle) and checks that it says TEXT; the box goes
# into the caller's $box.
expect_box() {
  local seconds=$1 what=$2 text=$3
  wine_wait_for "$seconds" find_box || { echo "no $what"; return 1; }
  "$wine64" "$inspect" texts Orvelle >"$tmp/box" 2>&1
  grep -qxF "$text" <(tr -d '\r' <"$tmp/box") || { echo "$what says:"; cat "$tmp/box"; return 1; }
}
find_box() {
  box=$(xdotool search --onlyvisible --name '^Orvelle$' 2>/dev/null | head -1) || true
  [ -n "$box" ]
}

# A key to the window under the pointer: the display has no window manager,
# so the keyboard follows the pointer.
key_to() {
  xdotool mousemove --window "$1" 5 5 && sleep 0.2 && xdotool key "$2"
}

# Ends the case's run: its exit status must be EXPECTED.
finish() {
  local expected=$1
  dw_wait "${2:-30}" || { echo "orvelle.exe still runs"; return 1; }
  sleep 0.2  # the clock takes in what was still on the line
  wine_stop_server
  dw_stop_sim
  [ "$dw_status" = "$expected" ] || { echo "exit status $dw_status, expected $expected"; head -n 5 "$tmp/orvelle.err"; return 1; }
}

fresh_race_folder() {
  rm -rf "$drive_c/RACE1"
  mkdir -p "$drive_c/RACE1"
  printf 'old\r\n' >"$drive_c/RACE1/FEN4X.TXT"
  printf 'old\r\n' >"$drive_c/RACE1/FENLOG.TXT"
}

# --- cases: each prints why it failed and returns 1

# Static: the program needs only DLLs that every Windows has.
case_imports() {
  local objdump dlls
  objdump=$(command -v x86_64-w64-mingw32-objdump) || { echo "no x86_64-w64-mingw32-objdump"; return 1; }
  dlls=$("$objdump" -p "$exe" | awk '/DLL Name:/ {print toupper($3)}' | sort)
  [ -n "$dlls" ] || { echo "no imports read"; return 1; }
  local extra
  extra=$(grep -Evx 'KERNEL32.DLL|USER32.DLL|GDI32.DLL|MSVCRT.DLL' <<<"$dlls") &&
    { echo "needs DLLs that Windows does not ship: $extra"; return 1; }
  return 0
}

# The line and the files on their own, the clock on COM1.
case_parts() {
  dw_start_sim
  (cd "$tmp" && exec timeout "${ORVELLE_WINE_TIMEOUT:-120}" "$wine64" "$parts" 2>"$tmp/parts.err")
}

# A clock that stops the line with XOFF: a write held back is given up at
# the close instead of keeping the port.
case_held_back() {
  printf 'answer 13\n' >"$tmp/scenario"
  dw_start_sim "$tmp/scenario"
  (cd "$tmp" && exec timeout "${ORVELLE_WINE_TIMEOUT:-120}" "$wine64" "$parts" held-back 2>"$tmp/parts.err")
}

# A disk that fills up mid-record, as a file size limit: Wine then reports
# the write as failed, and the half record is cut back.
case_cut_back() {
  "$wine64" cmd /c echo >/dev/null 2>&1  # the server starts outside the limit
  (
    trap '' XFSZ
    ulimit -f 4
    cd "$tmp" && exec "$wine64" "$parts" cut-back 2>"$tmp/parts.err"
  )
}

# The window read back through the system, a picture of it, then SAIR: no
# read, 9.
case_window() {
  wine_start P1100RACE1 || return 1
  "$wine64" "$inspect" layout 96 >"$tmp/layout" 2>&1 || { cat "$tmp/layout"; return 1; }
  # The icon as the desktop gets it.
  xprop -id "$dw_wid" _NET_WM_ICON | grep -qF 'Icon (36 x 34)' || { echo "no icon of 36 by 34"; return 1; }
  if "$wine64" "$inspect" shot 'C:\window.bmp' &&
    python3 "$here/bmp_to_png.py" "$drive_c/window.bmp" "$build_dir/orvelle-window-wine.png"; then
    echo "picture: $build_dir/orvelle-window-wine.png" >&2
  else
    echo "no picture of the window"; return 1
  fi
  dw_press exit
  finish 9
}

# At 144 dpi every twip position scales with it; Tab and Enter press SAIR: 9.
case_window_144_dpi() {
  set_dpi 144 || return 1
  wine_start P1100RACE1 || return 1
  "$wine64" "$inspect" layout 144 >"$tmp/layout" 2>&1 || { cat "$tmp/layout"; return 1; }
  key_to "$dw_wid" Tab
  xdotool key Return
  finish 9 || return 1
  set_dpi 96
}

set_dpi() {
  "$wine64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
    { echo "cannot set the DPI"; return 1; }
  wine_stop_server
}

# Enter on the focused "Ler Prova": NAK, then ACK and three records; old
# files gone, FEN4X.TXT byte for byte as recorded and as the Linux program
# writes it for the same clock (when the native build has it), 0.
case_race_read() {
  local race=$here/race
  fresh_race_folder
  dw_start_sim "$race/scenario"
  wine_start P1100RACE1 || return 1
  key_to "$dw_wid" Return
  finish 0 || return 1
  cmp "$race/FEN4X.TXT" "$drive_c/RACE1/FEN4X.TXT" || { echo "FEN4X.TXT is not the records byte for byte"; return 1; }
  [ ! -e "$drive_c/RACE1/FENLOG.TXT" ] || { echo "the old FENLOG.TXT is still there"; return 1; }
  [ "$(dw_commands)" = 2 ] && [ "$(dw_acks)" = 4 ] ||
    { echo "expected 2 race-read commands and 4 ACKs, saw $(dw_commands) and $(dw_acks)"; return 1; }
  if [ -x "$build_dir/bin/orvelle" ]; then
    LSAN_OPTIONS=suppressions=$source_dir/orvelle/tests/lsan.supp:print_suppressions=0 \
      "$source_dir/orvelle/tests/drive_window.sh" --display "$DISPLAY" --work "$tmp/linux" \
      --scenario "$race/scenario" --arg P1100RACE1 --press read --timeout 30 "$build_dir/bin" ||
      { echo "the Linux program ended with $?"; return 1; }
    cmp "$tmp/linux/drive_c/RACE1/FEN4X.TXT" "$drive_c/RACE1/FEN4X.TXT" ||
      { echo "FEN4X.TXT differs from the Linux program's"; return 1; }
  else
    echo "no Linux orvelle in $build_dir/bin: compared with the recorded file only" >&2
  fi
}

# The start argument's digit is the port: P9100RACE1 reads from COM9; and
# ORVELLE_COM1=COM12 takes P1100RACE1 to COM12. The registry leads COM9 and
# COM12 to the clock, COM1 nowhere; each read ends with 0.
case_port_digit() {
  wine_map_port COM9 "$tmp/com1" && wine_map_port COM12 "$tmp/com1" &&
    wine_map_port COM1 "$tmp/nowhere" || return 1
  wine_stop_server
  local ok=0 arg port
  for arg in P9100RACE1:COM9 P1100RACE1:COM12; do
    port=${arg#*:}
    fresh_race_folder
    dw_start_sim
    if [ "$port" = COM12 ]; then export ORVELLE_COM1=COM12; else unset ORVELLE_COM1; fi
    if wine_start "${arg%:*}"; then
      dw_press read
      finish 0 && [ -s "$drive_c/RACE1/FEN4X.TXT" ] || { echo "no records read from $port"; ok=1; }
    else
      ok=1
    fi
  done
  unset ORVELLE_COM1
  wine_map_port COM1 "$tmp/com1" || return 1
  wine_stop_server
  return $ok
}

# The management program made C:\Race1 and passes RACE1: the records go
# into the folder that is there, as Windows names are, 0.
case_folder_case() {
  rm -rf "$drive_c/RACE1" "$drive_c/Race1"
  mkdir "$drive_c/Race1"
  dw_start_sim
  wine_start P1100RACE1 || return 1
  dw_press read
  finish 0 || return 1
  [ -s "$drive_c/Race1/FEN4X.TXT" ] && [ ! -e "$drive_c/RACE1" ] || { echo "FEN4X.TXT is not in Race1"; return 1; }
  rm -rf "$drive_c/Race1"
}

# A clock that keeps answering NAK: the command goes out eleven times, 6.
case_nak_limit() {
  fresh_race_folder
  printf 'answer 15\n' >"$tmp/scenario"
  dw_start_sim "$tmp/scenario"
  wine_start P1100RACE1 || return 1
  dw_press read
  finish 6 || return 1
  [ "$(dw_commands)" = 11 ] && [ "$(dw_acks)" = 0 ] ||
    { echo "expected 11 commands and no ACK, saw $(dw_commands) and $(dw_acks)"; return 1; }
}

# The race folder missing: the first record is not stored and not
# acknowledged, 5.
case_record_not_stored() {
  rm -rf "$drive_c/RACE1"
  dw_start_sim
  wine_start P1100RACE1 || return 1
  dw_press read
  finish 5 || return 1
  [ "$(dw_acks)" = 1 ] || { echo "expected only the ACK of the answer, saw $(dw_acks) ACKs"; return 1; }
  [ ! -e "$drive_c/RACE1" ] || { echo "the folder was made"; return 1; }
}

# An old FEN4X.TXT that cannot be deleted (a folder of that name): nothing
# goes to the clock, 7.
case_old_files_stay() {
  fresh_race_folder
  rm "$drive_c/RACE1/FEN4X.TXT"
  mkdir "$drive_c/RACE1/FEN4X.TXT"
  dw_start_sim
  wine_start P1100RACE1 || return 1
  dw_press read
  finish 7 || return 1
  [ "$(dw_commands)" = 0 ] || { echo "the command went to the clock"; return 1; }
}

# Nothing at COM1: the line cannot be set up, 3; standard error says which
# port and why.
case_no_port() {
  fresh_race_folder
  rm -f "$tmp/com1"
  wine_start P1100RACE1 || return 1
  dw_press read
  finish 3 || return 1
  grep -q '^orvelle: COM1 (.*COM1): cannot open' "$tmp/orvelle.err" ||
    { echo "standard error says:"; cat "$tmp/orvelle.err"; return 1; }
}

# A start argument of nine characters: the message box, no file touched, 2.
case_refused_argument() {
  fresh_race_folder
  wine_start P1100RACE || return 1
  dw_press read
  local box=
  expect_box 5 "message box" 'Erro no sistema.Solicite Assistência técnica.' || return 1
  dw_running || { echo "ended before the message box was closed"; return 1; }
  key_to "$box" Return
  finish 2 || return 1
  [ -e "$drive_c/RACE1/FEN4X.TXT" ] && [ -e "$drive_c/RACE1/FENLOG.TXT" ] ||
    { echo "old files touched"; return 1; }
}

acked() { (($(dw_acks) >= 1)); }

# A read started that waits for the clock's records (a minute away).
read_waiting_for_records() {
  fresh_race_folder
  printf 'answer 06\nrecord-delay 60000\nrecord "0001"\nend\n' >"$tmp/scenario"
  dw_start_sim "$tmp/scenario"
  wine_start P1100RACE1 || return 1
  dw_press read
  wine_wait_for 20 acked || { echo "no ACK to the clock's answer"; return 1; }
}

# The window closed by its frame while the read waits for the records: as
# SAIR, 9, and nothing more goes to the clock.
case_close_mid_read() {
  read_waiting_for_records || return 1
  "$wine64" "$inspect" close || { echo "could not close the window"; return 1; }
  finish 9 || return 1
  [ "$(dw_commands)" = 1 ] && [ "$(dw_acks)" = 1 ] || { echo "more went to the clock"; return 1; }
}

# Every byte the clock received, in order, from the sim's wire log.
host_bytes() { "$build_dir/bin/wire-log" transcript "$tmp/sim.log" | sed -n 's/^H //p' | tr '\n' ' '; }
sent_twice() { [ "$(host_bytes)" = "02 81 02 81 " ]; }

# The free hexadecimal send, its button hidden but live: 0281 typed into the
# input box goes out twice on COM1, the window stays; SAIR then ends with 9
# (no race read).
case_hex_send() {
  dw_start_sim
  wine_start P1100RACE1 || return 1
  "$wine64" "$inspect" press Command11 || { echo "could not press Texto Livre"; return 1; }
  local box=
  expect_box 10 "input box" 'Texto para ser convertido e enviado(Digitar em hex)' || return 1
  key_to "$box" 0
  xdotool type 281
  xdotool key Return
  wine_wait_for 20 sent_twice || { echo "sent:$(host_bytes)"; return 1; }
  dw_running || { echo "the program ended after the send"; return 1; }
  dw_press exit
  finish 9
}

# The window closed by its frame with no read: 9.
case_close_idle() {
  wine_start P1100RACE1 || return 1
  "$wine64" "$inspect" close || { echo "could not close the window"; return 1; }
  finish 9
}

# SAIR ends orvelle.exe at once, idle and mid-read: the window is not taken
# down before the process ends (Wine would wait 2 s for a window manager
# that this display does not have). The bound is generous; the time taken is
# appended to $ORVELLE_EXIT_TIMES when that names a file.
# SAIR ends orvelle.exe: the case shows how long it took (a figure for the
# reader, not a limit: only a program still running after 10 s fails).
ends_after_sair() {
  local t0 t1 ms
  xdotool mousemove --window "$dw_wid" 184 140 click 1
  t0=$(date +%s%N)
  while dw_running && (($(date +%s%N) - t0 < 10000000000)); do sleep 0.01; done
  t1=$(date +%s%N)
  ms=$(((t1 - t0) / 1000000))
  echo "$1: ended $ms ms after SAIR"
  [ -n "${ORVELLE_EXIT_TIMES:-}" ] && echo "$1: ended $ms ms after SAIR" >>"$ORVELLE_EXIT_TIMES"
  ! dw_running || { echo "orvelle.exe still runs 10 s after SAIR"; return 1; }
}
case_exit_at_once() {
  wine_start P1100RACE1 || return 1
  ends_after_sair idle || return 1
  finish 9 || return 1
  read_waiting_for_records || return 1
  ends_after_sair mid-read || return 1
  finish 9
}

# ORVELLE_TRACE: orvelle.exe keeps a wire log of its line holding the bytes
# the clock saw; fenmar-sim --replay plays its clock's side back, and
# orvelle.exe reads the same race from it, with the same status.
case_trace_replay() {
  local race=$here/race wire_log=$build_dir/bin/wire-log
  [ -x "$wire_log" ] || { echo "no wire-log in $build_dir/bin"; return 1; }
  fresh_race_folder
  rm -f "$drive_c/trace.log"
  dw_start_sim "$race/scenario"
  export ORVELLE_TRACE='C:\trace.log'
  wine_start P1100RACE1 || return 1
  dw_press read
  finish 0 || return 1
  unset ORVELLE_TRACE
  [ -s "$drive_c/trace.log" ] || { echo "no trace"; return 1; }
  cp "$drive_c/trace.log" "$tmp/trace.log"
  grep -q '^[0-9]* # exit 0$' "$tmp/trace.log" || { echo "the trace does not end with the exit status"; return 1; }
  diff <("$wire_log" transcript --per-line 1 "$tmp/sim.log") <("$wire_log" transcript --per-line 1 "$tmp/trace.log") ||
    { echo "the trace and the clock's log differ"; return 1; }
  fresh_race_folder
  dw_start_sim "" --replay "$tmp/trace.log"
  wine_start P1100RACE1 || return 1
  dw_press read
  finish 0 || return 1
  cmp "$race/FEN4X.TXT" "$drive_c/RACE1/FEN4X.TXT" || { echo "the replayed read left another FEN4X.TXT"; return 1; }
  ! grep -q "replay differs" "$tmp/sim.log" || { grep "replay differs" "$tmp/sim.log"; return 1; }
}

# The race-read scenarios of orvelle/tests/race_table/scenarios.txt, as the
# core and the Qt program run them: each row is a case, table_NAME.
table=$source_dir/orvelle/tests/race_table/scenarios.txt
acks_reach() { (($(dw_acks) >= $1)); }
table_row() {
  local name=$1 arg folder ends after acks status row=$tmp/row
  rm -rf "$row" && mkdir -p "$row"
  read -r arg folder ends after acks status < <("$build_dir/bin/race-table" "$table" "$name" "$row") ||
    { echo "no scenario $name in the table"; return 1; }
  local race=$drive_c/${arg:5}
  rm -rf "$race"
  if [ "$folder" = present ]; then
    mkdir -p "$race"
    printf 'old\r\n' >"$race/FEN4X.TXT"
    printf 'old\r\n' >"$race/FENLOG.TXT"
  fi
  dw_start_sim "$row/scenario"
  wine_start "$arg" || return 1
  dw_press read
  if [ "$ends" != none ]; then
    wine_wait_for 20 acks_reach "$after" || { echo "the clock never had $after ACKs"; return 1; }
    if [ "$ends" = exit ]; then
      dw_press exit
    else
      "$wine64" "$inspect" close || { echo "could not close the window"; return 1; }
    fi
  fi
  finish "$status" 120 || return 1
  [ "$(dw_acks)" = "$acks" ] || { echo "the clock had $(dw_acks) ACKs, expected $acks"; return 1; }
  if [ -e "$row/FEN4X.TXT" ]; then
    cmp "$row/FEN4X.TXT" "$race/FEN4X.TXT" || { echo "FEN4X.TXT is not as expected"; return 1; }
  else
    [ ! -e "$race/FEN4X.TXT" ] || { echo "a FEN4X.TXT was left"; return 1; }
  fi
  [ ! -e "$race/FENLOG.TXT" ] || { echo "the old FENLOG.TXT is still there"; return 1; }
  echo "status $status, $acks ACKs" >&2
}
table_cases=()
if [ -x "$build_dir/bin/race-table" ]; then
  mapfile -t table_names < <("$build_dir/bin/race-table" "$table")
  for n in "${table_names[@]}"; do
    eval "case_table_$n() { table_row $n; }"
    table_cases+=("table_$n")
  done
else
  echo "no race-table in $build_dir/bin: the table's scenarios are left out" >&2
fi

cases=("$@")
((${#cases[@]})) || cases=(imports parts held_back cut_back window race_read port_digit trace_replay exit_at_once folder_case nak_limit record_not_stored old_files_stay no_port refused_argument close_mid_read hex_send close_idle window_144_dpi "${table_cases[@]}")
passed=0 failed=0
# A case runs in a shell of its own: a driver failure ends only that case.
run_case() {
  rm -f "$tmp/never-started"
  (
    trap 'dw_cleanup; wine_stop_server' EXIT
    "case_$name"
  ) >"$tmp/report" 2>&1
}
for name in "${cases[@]}"; do
  run_case
  result=$?
  if ((result != 0)) && [ -e "$tmp/never-started" ]; then
    echo "AGAIN $name: orvelle.exe did not get going"
    sed 's/^/    /' "$tmp/report"
    run_case
    result=$?
  fi
  if ((result == 0)); then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    sed 's/^/    /' "$tmp/report"
    [ -s "$tmp/sim.log" ] && sed 's/^/    sim: /' "$tmp/sim.log" | tail -n 20
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
((failed == 0 && passed > 0))
