#!/usr/bin/env bash
# Drives orvelle's real window on an X display against fenmar-sim, as a person
# at the club does: the clock on a pseudo-terminal linked as COM1, orvelle
# started with a start argument, a button pressed with the mouse, the program
# left to end by itself.
#
# As a command:
#   drive_window.sh [options] BIN-DIR     (BIN-DIR holds orvelle and fenmar-sim)
#     --arg ARG          orvelle's start argument (default P1100RACE1)
#     --scenario FILE    fenmar-sim's scenario (default: its built-in clock)
#     --replay LOG       fenmar-sim plays the clock's side of a wire log instead
#     --sim-option OPT   one more fenmar-sim option (repeatable), e.g. --exit-after-end
#     --no-sim           no clock at all: COM1 names a device that is not there
#     --press BUTTON     read ("Ler Prova", default), exit ("SAIR") or none
#     --shot FILE        a picture of the window before the press (needs grab_window)
#     --work DIR         where the files are left (default: a new folder, named on
#                        stderr); an existing DIR is used as it is
#     --display :N       an X display that is already running (default: an Xvfb
#                        of its own, on a free display it picks itself)
#     --timeout S        how long orvelle may take to end after the press (default 60)
#   Left in DIR: drive_c/ (drive C:; when the run creates it, it holds the race
#   folder named by the argument, e.g. RACE1 for P1100RACE1), com1 (the link),
#   sim.log (fenmar-sim's wire log), sim.out, sim.err, sim.ready, orvelle.out,
#   orvelle.err, and status (orvelle's exit status as a number).
#   Exit status: orvelle's own; 125 when the driver could not do its part (no
#   window, a press that never took, orvelle still running after the timeout),
#   with the reason on stderr.
#
# As a library (`source drive_window.sh`, then call with a display set):
#   dw_init BIN-DIR WORK-DIR     sets dw_bin, dw_work; creates WORK-DIR
#   dw_start_sim [SCENARIO] [OPTION...]   fenmar-sim up, dw_sim_pid (an option
#                                such as --replay FILE with an empty SCENARIO)
#   dw_stop_sim                  ends it (if still running) and waits
#   dw_start_display             an Xvfb of its own (dw_xvfb_pid), DISPLAY set
#   dw_start_orvelle ARG         orvelle started, its window found (dw_pid,
#                                dw_wid); words in the array dw_wrap go before
#                                it (e.g. /usr/bin/time ...); dw_orvelle_pid is
#                                then orvelle itself
#   dw_watch PID                 a program that starts orvelle itself (a caller):
#                                PID becomes dw_pid, its orvelle child
#                                dw_orvelle_pid, and the window is found (dw_wid)
#   dw_press read|exit           clicks until the press took: the command
#                                reached the clock or orvelle ended
#   dw_wait SECONDS              0 once orvelle ended (dw_status holds its exit
#                                status), 1 if it still runs after SECONDS
#   dw_kill [SIGNAL]             ends orvelle (default KILL) and waits
#   dw_commands, dw_acks, dw_end_marks   race-read commands and ACKs the
#                                clock received, end marks it sent
#   dw_fail MESSAGE              the message and the sim log on stderr, exit 125
#   dw_cleanup                   kills what is still running, the Xvfb too (for
#                                an EXIT trap)
#   Every function returns non-zero or calls dw_fail on trouble, never hangs.
#   orvelle runs with ORVELLE_COM1=WORK-DIR/com1, ORVELLE_DRIVE_C=WORK-DIR/drive_c.

dw_title="^Sistema RVL - Driver para Fenmar\$"
dw_sim_pid=
dw_pid=
dw_orvelle_pid=
dw_xvfb_pid=
dw_wid=
dw_status=
dw_wrap=()

dw_init() {
  dw_bin=$(cd "$1" && pwd) || return 1
  dw_work=$2
  mkdir -p "$dw_work"
  dw_work=$(cd "$dw_work" && pwd)
}

dw_fail() {
  echo "drive_window: $1" >&2
  [ -s "$dw_work/sim.err" ] && cat "$dw_work/sim.err" >&2
  if [ -s "$dw_work/sim.log" ]; then
    echo "--- fenmar-sim log" >&2
    cat "$dw_work/sim.log" >&2
  fi
  exit 125
}

# The sim's wire log, read by the one reader of it (wire-log, beside
# fenmar-sim or on the PATH). Counted from the bytes alone, so that a
# replay's log counts too.
dw_wire_log() {
  local tool=${dw_bin:-.}/wire-log
  [ -x "$tool" ] || tool=wire-log
  [ -f "$dw_work/sim.log" ] || { echo 0; return; }
  "$tool" "$@" "$dw_work/sim.log" 2>/dev/null || echo 0
}
# The race-read command as the wire log writes it, from the tests' one copy.
dw_race_read_command=$(sed -n 's/.*raceReadCommandHex = "\([0-9A-F ]*\)".*/\1/p' \
  "$(dirname "${BASH_SOURCE[0]}")/race_read_command.hpp")
[ -n "$dw_race_read_command" ] || { echo "drive_window: no race-read command in race_read_command.hpp" >&2; exit 125; }
# shellcheck disable=SC2086 # one word per byte
dw_commands() { dw_wire_log count H $dw_race_read_command; }
dw_acks() { dw_wire_log count H 06; }
dw_end_marks() {
  local n
  n=$(dw_wire_log writes C | grep -cx '04') || true
  echo "${n:-0}"
}

dw_start_sim() {
  local scenario=${1:-}
  [ $# -gt 0 ] && shift
  rm -f "$dw_work/sim.log" "$dw_work/sim.out" "$dw_work/sim.err" "$dw_work/sim.ready"
  local args=(--link "$dw_work/com1" --log "$dw_work/sim.log" --ready "$dw_work/sim.ready")
  [ -n "$scenario" ] && args+=(--scenario "$scenario")
  # The clock keeps its time on a loaded machine (tests side by side): a
  # simulator held off the processor 25 ms mid-record would end a
  # transmission the real clock never ends. Only root may raise a priority.
  local first=()
  [ "$(id -u)" = 0 ] && first=(nice -n -10)
  "${first[@]}" "$dw_bin/fenmar-sim" "${args[@]}" "$@" >"$dw_work/sim.out" 2>"$dw_work/sim.err" &
  dw_sim_pid=$!
  local _
  for _ in $(seq 200); do
    [ -s "$dw_work/sim.ready" ] && return 0
    kill -0 "$dw_sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  dw_fail "fenmar-sim did not come up"
}

dw_stop_sim() {
  [ -n "$dw_sim_pid" ] || return 0
  kill "$dw_sim_pid" 2>/dev/null || true
  wait "$dw_sim_pid" 2>/dev/null || true
  dw_sim_pid=
}

dw_start_display() {
  command -v Xvfb >/dev/null || dw_fail "Xvfb is missing (install xvfb)"
  rm -f "$dw_work/display"
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$dw_work/display" >/dev/null 2>&1 &
  dw_xvfb_pid=$!
  local _
  for _ in $(seq 200); do
    [ -s "$dw_work/display" ] && break
    kill -0 "$dw_xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$dw_work/display" ] || dw_fail "Xvfb did not start"
  export DISPLAY=:$(head -n1 "$dw_work/display")
}

dw_start_orvelle() {
  local arg=$1 try
  [ -d "$dw_work/drive_c" ] || mkdir -p "$dw_work/drive_c/${arg:5}"
  for try in 1 2; do
    ORVELLE_COM1=$dw_work/com1 ORVELLE_DRIVE_C=$dw_work/drive_c QT_QPA_PLATFORM=xcb \
      "${dw_wrap[@]}" "$dw_bin/orvelle" "$arg" >"$dw_work/orvelle.out" 2>"$dw_work/orvelle.err" &
    if [ ${#dw_wrap[@]} -gt 0 ]; then
      dw_watch $!
      return
    fi
    dw_pid=$!
    dw_orvelle_pid=$dw_pid
    dw_status=
    dw_find_window && return
    # On a loaded machine the toolkit now and then gives up on the display
    # before the window (status 10, no display, with its reason on standard
    # error): shown, and started once more. Any other early end is a fault of
    # orvelle's own.
    local status=0
    wait "$dw_pid" || status=$?
    echo "drive_window: orvelle ended with $status before showing its window:" >&2
    sed 's/^/    /' "$dw_work/orvelle.err" >&2
    [ "$status" = 10 ] && [ "$try" = 1 ] || dw_fail "orvelle ended before showing its window"
    echo "drive_window: starting orvelle again" >&2
  done
}

dw_watch() {
  dw_pid=$1
  dw_status=
  dw_orvelle_pid=
  local _
  for _ in $(seq 400); do
    dw_orvelle_pid=$(pgrep -P "$dw_pid" -x orvelle || true)
    [ -n "$dw_orvelle_pid" ] && break
    kill -0 "$dw_pid" 2>/dev/null || break
    sleep 0.01
  done
  [ -n "$dw_orvelle_pid" ] || dw_fail "orvelle did not start"
  dw_find_window || dw_fail "orvelle ended before showing its window"
}

dw_find_window() {
  # A search can trip over a window that goes away while it looks: ask again.
  local _
  dw_wid=
  for _ in $(seq 400); do
    dw_wid=$(xdotool search --onlyvisible --name "$dw_title" 2>/dev/null | head -1) || true
    [ -n "$dw_wid" ] && break
    kill -0 "$dw_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  [ -n "$dw_wid" ] || dw_fail "no window"
  # The window takes clicks once it has settled.
  sleep 0.5
}

dw_running() { [ -n "$dw_pid" ] && kill -0 "$dw_pid" 2>/dev/null; }

# A click can get lost; a second press during a read is ignored, so clicking
# again is safe. "Ler Prova" sits at 144,96 and SAIR at 144,128, each 80 by 25.
dw_press() {
  local x=184 y=108 _ try before
  [ "$1" = exit ] && y=140
  # A second run on the same clock: its own command is the one that counts.
  before=$(dw_commands)
  for try in 1 2 3 4 5 6; do
    dw_running || return 0
    xdotool mousemove --window "$dw_wid" "$x" "$y" click 1 2>/dev/null || true
    for _ in $(seq 60); do
      dw_running || return 0
      [ "$1" = read ] && [ "$(dw_commands)" -gt "$before" ] && return 0
      sleep 0.05
    done
  done
  # Without a clock nothing on a line shows that a press took.
  [ "$1" = read ] && [ -z "$dw_sim_pid" ] && return 0
  dw_fail "the press on $1 did not take"
}

dw_wait() {
  local _
  for _ in $(seq $(($1 * 20))); do
    dw_running || break
    sleep 0.05
  done
  dw_running && return 1
  dw_status=0
  wait "$dw_pid" || dw_status=$?
  dw_pid= dw_orvelle_pid=
  return 0
}

dw_kill() {
  [ -n "$dw_pid" ] || return 0
  kill -"${1:-KILL}" "$dw_orvelle_pid" 2>/dev/null || true
  dw_status=0
  wait "$dw_pid" 2>/dev/null || dw_status=$?
  dw_pid= dw_orvelle_pid=
}

dw_cleanup() {
  [ -n "$dw_pid" ] && kill -9 "$dw_orvelle_pid" "$dw_pid" 2>/dev/null
  dw_stop_sim
  if [ -n "$dw_xvfb_pid" ]; then
    kill "$dw_xvfb_pid" 2>/dev/null || true
    wait "$dw_xvfb_pid" 2>/dev/null || true
    dw_xvfb_pid=
  fi
}

# --- as a command
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  usage() { sed -n '/^# As a command:/,/^# As a library/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 125; }
  arg=P1100RACE1 scenario= sim=1 press=read shot= work= display= timeout=60 sim_opts=()
  while [ $# -gt 1 ]; do
    case $1 in
    --arg) arg=$2 ;;
    --scenario) scenario=$2 ;;
    --sim-option) sim_opts+=("$2") ;;
    --replay) sim_opts+=("--replay=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")") ;;
    --no-sim) sim= ; shift; continue ;;
    --press) press=$2 ;;
    --shot) shot=$2 ;;
    --work) work=$2 ;;
    --display) display=$2 ;;
    --timeout) timeout=$2 ;;
    *) usage ;;
    esac
    shift 2
  done
  [ $# = 1 ] && [ -d "$1" ] || usage
  case $press in read | exit | none) ;; *) usage ;; esac
  if [ -z "$work" ]; then
    work=$(mktemp -d)
    echo "drive_window: files in $work" >&2
  fi
  [ -n "$shot" ] && shot=$(cd "$(dirname "$shot")" && pwd)/$(basename "$shot")
  dw_init "$1" "$work"
  if [ -z "$display" ]; then
    # An Xvfb of our own.
    passthrough=(--arg "$arg" --press "$press" --work "$dw_work" --timeout "$timeout")
    [ -n "$scenario" ] && passthrough+=(--scenario "$(cd "$(dirname "$scenario")" && pwd)/$(basename "$scenario")")
    [ -z "$sim" ] && passthrough+=(--no-sim)
    [ -n "$shot" ] && passthrough+=(--shot "$shot")
    for o in "${sim_opts[@]}"; do passthrough+=(--sim-option "$o"); done
    rc=0
    "$(dirname "$0")/with_display.sh" "$0" --display own "${passthrough[@]}" "$dw_bin" || rc=$?
    exit "$rc"
  fi
  [ "$display" = own ] || export DISPLAY=$display
  trap dw_cleanup EXIT
  trap 'exit 125' TERM INT
  if [ -n "$sim" ]; then
    dw_start_sim "$scenario" "${sim_opts[@]}"
  else
    rm -f "$dw_work/com1"
  fi
  dw_start_orvelle "$arg"
  if [ -n "$shot" ]; then
    QT_QPA_PLATFORM=xcb "$dw_bin/grab_window" "$dw_wid" "$shot" || dw_fail "no picture of the window"
  fi
  [ "$press" = none ] || dw_press "$press"
  dw_wait "$timeout" || dw_fail "orvelle still runs $timeout s after the press"
  # The clock takes in what was still on the line.
  sleep 0.2
  dw_stop_sim
  echo "$dw_status" >"$dw_work/status"
  exit "$dw_status"
fi
