#!/usr/bin/env bash
# Runs kordlink.exe under Wine against talvix-sim, one recorded session at a
# time, and compares the exit code, the output file and the bytes on the wire
# with the ones recorded: the same case folders as the Linux build's tests.
#
#   run.sh BUILD_DIR WIN_BUILD_DIR [CASE_DIR...]
#
# BUILD_DIR holds bin/talvix-sim, bin/kordlink_golden_case and bin/wire-log
# (native build; the two readers are built there when missing), WIN_BUILD_DIR bin/kordlink.exe
# (cross build). Without CASE_DIRs every folder of kordlink/tests/golden and of
# kordlink/tests/wine/cases runs. A case folder holds:
#   case              "command CMD", "code N", and the user's key presses:
#                     "press-after-host-bytes N" (Escape once the host has sent N bytes),
#                     "press-after-output-bytes N" (once the output file holds N bytes),
#                     "press-after-console N TEXT" (once TEXT has been shown N times);
#                     "press-twice-after-..." (Escape twice, 60 ms apart: inside one read);
#                     and here only: "interrupt-after-host-bytes N", "interrupt-after-output-bytes N"
#                     (Ctrl-C, which Wine passes on as SIGINT), "port 2" (COM2 instead of COM1),
#                     "clock absent" (nothing at the port's other end),
#                     "output NAME" (the output file kordlink is given; out.txt
#                     when absent), "output-hard-link NAME" (the same, made
#                     before the run as a hard link to input.txt)
#   scenario.scn      the simulator's scenario (optional: the built-in clock)
#   input.txt         the input file of an upload (optional); it must come
#                     out of the run as it went in
#   expected.out      the output file; when absent, none may be created
#   expected.wire     the bytes on the wire, a line per run of one direction, at most 16 a line
#   expected.console  what kordlink shows (optional; compared without CRs and
#                     without the "kordlink: " lines of standard error)
#
# Escape is pressed with SendInput (press_escape.exe), which Windows programs
# see in the asynchronous key state. A case that waits for console text runs in
# a console window on a virtual display (console_run.exe under Xvfb), so that
# the key also reaches the console keyboard; the others run headless.
# A run that hangs is stopped after KORDLINK_WINE_TIMEOUT seconds (default 120).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../../.." && pwd)

if (($# < 2)); then
  echo "usage: $0 BUILD_DIR WIN_BUILD_DIR [CASE_DIR...]" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd) || exit 2
win_build_dir=$(cd "$2" && pwd) || exit 2
shift 2

sim=$build_dir/bin/talvix-sim
exe=$win_build_dir/bin/kordlink.exe
case_tool=$build_dir/bin/kordlink_golden_case
wire_log=$build_dir/bin/wire-log
[ -x "$case_tool" ] || cmake --build "$build_dir" --target kordlink_golden_case >/dev/null
[ -x "$wire_log" ] || cmake --build "$build_dir" --target wire-log >/dev/null
for f in "$sim" "$exe" "$case_tool" "$wire_log"; do
  [ -f "$f" ] || { echo "missing $f" >&2; exit 2; }
done

source "$here/wine_prefix.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kordlink-wine.XXXXXX")
sim_pid=""
xvfb_pid=""
wineserver=""

cleanup() {
  [ -n "$wineserver" ] && wine_stop_server
  stop_sim
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [ -n "${KORDLINK_WINE_KEEP:-}" ]; then echo "kept $tmp" >&2; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The test helpers come with the cross build; a build without them gets them
# built here. Extra arguments: more sources and libraries.
helper() {
  local name=$1; shift
  local built=$win_build_dir/bin/$name.exe
  if [ -f "$built" ]; then
    echo "$built"
    return
  fi
  local cxx
  cxx=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++) || return 1
  "$cxx" -std=c++20 -O2 -static "$here/$name.cpp" "$@" -o "$tmp/$name.exe" || return 1
  echo "$tmp/$name.exe"
}
press_exe=$(helper press_escape) || { echo "cannot build press_escape.exe" >&2; exit 2; }
console_exe=$(helper console_run) || { echo "cannot build console_run.exe" >&2; exit 2; }
src=$source_dir/kordlink/src
shared=$source_dir/serial
settings_exe=$(helper line_settings_test -I"$src" -I"$shared" "$src/platform_win.cpp" "$shared"/serial_port_win.cpp "$shared"/line_settings.cpp "$shared"/port_names.cpp "$shared"/trouble.cpp -lwinmm) ||
  { echo "cannot build line_settings_test.exe" >&2; exit 2; }

host_bytes() { "$wire_log" bytes H "$1"; }

# start_sim WORK LINK [OPTION...]: talvix-sim on LINK, its wire log in
# WORK/wire.log; says why and returns 1 when it did not get ready.
start_sim() {
  local work=$1 line=$2
  shift 2
  "$sim" --link "$line" "$@" --log "$work/wire.log" --ready "$work/ready" \
    --max-seconds 600 >"$work/sim.out" 2>&1 &
  sim_pid=$!
  wine_wait_for 10 test -e "$work/ready" && return 0
  echo "simulator not ready:"; cat "$work/sim.out"
  return 1
}

stop_sim() {
  [ -n "$sim_pid" ] || return 0
  kill "$sim_pid" 2>/dev/null
  wait "$sim_pid" 2>/dev/null
  sim_pid=""
}

file_bytes() { stat -c %s "$1" 2>/dev/null || echo 0; }

times_shown() { grep -o -F -- "$2" "$1" 2>/dev/null | wc -l; }

# A Windows path for a file of ours: Wine shows the root as Z:.
windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

display=""
start_display() {
  [ -n "$display" ] && return 0
  command -v Xvfb >/dev/null || { echo "Xvfb is missing (install xvfb)"; return 1; }
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  wine_wait_for 10 test -s "$tmp/display" || { echo "Xvfb did not start"; return 1; }
  display=:$(head -n1 "$tmp/display")
}

echo "setting up a Wine prefix in $tmp/prefix"
wine_setup "$tmp" || exit 2

# Runs one case in WORK; prints why it failed and returns 1. With a port
# variable (KORDLINK_COM1=COM7) and a LINK, kordlink runs with that variable
# set and the simulator sits at LINK instead of the case's COM1 or COM2.
run_case() {
  local case_dir=$1 work=$2 port_variable=${3:-} port_link=${4:-}
  mkdir -p "$work/run"
  [ -f "$case_dir/case" ] || { echo "no case file"; return 1; }

  # The case file as the tests' own reader gives it: command, code, port,
  # clock, and per key press what is pressed and when.
  local command="" code="" port=1 clock=present output=out.txt output_links_input=0 assignments
  local -a press_key=() press_kind=() press_count=() press_text=()
  assignments=$("$case_tool" "$case_dir/case") || return 1
  eval "$assignments"
  local expected_code=$code

  local -a words=("$port" "$command" "$output")
  if [ -f "$case_dir/input.txt" ]; then
    cp "$case_dir/input.txt" "$work/run/"
    words+=(input.txt)
  fi
  if ((output_links_input)); then
    ln "$work/run/input.txt" "$work/run/$output" || { echo "cannot link $output to input.txt"; return 1; }
  fi
  local -a scenario=()
  [ -f "$case_dir/scenario.scn" ] && scenario=(--scenario "$case_dir/scenario.scn")
  local in_console=0 kind
  for kind in "${press_kind[@]}"; do
    [ "$kind" = console ] && in_console=1
  done
  local -a run_env=(env -u DISPLAY)
  if ((in_console)); then
    start_display || return 1
    run_env=(env DISPLAY="$display")
  fi

  rm -f "$com1" "$com2" ${port_link:+"$port_link"}
  : >"$work/wire.log"
  if [ "$clock" != absent ]; then
    local line=$com1
    [ "$port" = 2 ] && line=$com2
    [ -n "$port_link" ] && line=$port_link
    start_sim "$work" "$line" "${scenario[@]}" || return 1
  fi

  local shown=$work/run/.console
  : >"$shown"
  # Wine's own errors go with kordlink's standard error: a run that fails
  # shows them.
  local -a kord_env=("${run_env[@]}" WINEDEBUG=-all,err+all)
  # A port variable that is not honoured meets no clock: the time-out ends
  # the run soon instead of a wait for Escape.
  [ -n "$port_variable" ] && kord_env+=("$port_variable" KORDLINK_TIMEOUT=5)
  if ((in_console)); then
    (cd "$work/run" && exec "${kord_env[@]}" timeout "${KORDLINK_WINE_TIMEOUT:-120}" \
      "$wine64" "$console_exe" .console "$(windows_path "$exe")" "${words[@]}") >"$work/stderr" 2>&1 &
  else
    (cd "$work/run" && exec "${kord_env[@]}" timeout "${KORDLINK_WINE_TIMEOUT:-120}" \
      "$wine64" "$exe" "${words[@]}") >"$shown" 2>"$work/stderr" &
  fi
  local kord_pid=$! ok=0 next=0
  # The presses in order, each once its moment has come, while kordlink runs.
  while ((next < ${#press_kind[@]})) && kill -0 "$kord_pid" 2>/dev/null; do
    local due=0
    case ${press_kind[next]} in
      host) (($(host_bytes "$work/wire.log") >= press_count[next])) && due=1 ;;
      output) (($(file_bytes "$work/run/out.txt") >= press_count[next])) && due=1 ;;
      console) (($(times_shown "$shown" "${press_text[next]}") >= press_count[next])) && due=1 ;;
    esac
    if ((due)); then
      if [ "${press_key[next]}" = interrupt ]; then
        kill -INT "$kord_pid"  # timeout passes it on to Wine
      else
        local presses=1
        [ "${press_key[next]}" = twice ] && presses=2
        "${run_env[@]}" "$wine64" "$press_exe" "$presses" || { echo "press_escape.exe failed"; ok=1; }
      fi
      next=$((next + 1))
      # Windows keeps one "pressed since the last query" flag: a second press
      # must wait until the first has met a query (one per 200 ms read).
      ((next < ${#press_kind[@]})) && sleep 1
    else
      sleep 0.05
    fi
  done
  wait "$kord_pid"
  local code=$?
  if ((next < ${#press_kind[@]})); then
    echo "kordlink ended before press $((next + 1)) of ${#press_kind[@]}"
    ok=1
  fi

  # Wine's server may still hold the line: end it before the pty closes.
  wine_stop_server
  stop_sim

  if [ "$code" != "$expected_code" ]; then
    echo "exit code $code, expected $expected_code"
    [ -s "$work/stderr" ] && head -n 8 "$work/stderr"
    ok=1
    # kordlink shows something, writes something or sends something on every
    # way out; a run with none of these never got going in Wine.
    if [ ! -s "$shown" ] && ! grep -q '^kordlink: ' "$work/stderr" &&
      [ ! -e "$work/run/out.txt" ] && (($(host_bytes "$work/wire.log") == 0)); then
      : >"$work/never-started"
    fi
    # Ctrl-C ends kordlink.exe from the console's own thread; now and then
    # Wine's server then kills the process outright (SIGKILL, 137) instead of
    # letting it end with its code, a way Windows never takes.
    if [ "$expected_code" = 130 ] && [ "$code" = 137 ]; then
      : >"$work/killed-by-wine"
    fi
  fi
  if [ -f "$case_dir/expected.out" ]; then
    if [ ! -f "$work/run/out.txt" ]; then
      echo "no output file"
      ok=1
    elif ! cmp -s "$case_dir/expected.out" "$work/run/out.txt"; then
      echo "output file differs: expected"; od -An -c "$case_dir/expected.out" | head -n 4
      echo "got"; od -An -c "$work/run/out.txt" | head -n 4
      ok=1
    fi
  elif [ -f "$work/run/out.txt" ]; then
    echo "an output file was created"
    ok=1
  fi
  if [ -f "$case_dir/input.txt" ] && ! cmp -s "$case_dir/input.txt" "$work/run/input.txt"; then
    echo "the input file changed: now"; od -An -c "$work/run/input.txt" | head -n 4
    ok=1
  fi
  "$wire_log" transcript "$work/wire.log" >"$work/wire" || { echo "unreadable wire log"; ok=1; }
  if ! diff -u "$case_dir/expected.wire" "$work/wire" >"$work/wire.diff"; then
    echo "wire differs:"; head -n 30 "$work/wire.diff"
    ok=1
  fi
  if [ -f "$case_dir/expected.console" ] &&
    ! diff -u <(tr -d '\r' <"$case_dir/expected.console") <(tr -d '\r' <"$shown" | sed '/^kordlink: /d') \
      >"$work/console.diff"; then
    echo "console differs:"; head -n 30 "$work/console.diff"
    ok=1
  fi
  return $ok
}

# The line's settings as kordlink's line layer leaves them, read back through
# the system (a program of its own: kordlink.exe cannot show them).
check_line_settings() {
  local work=$1
  mkdir -p "$work"
  rm -f "$com1" "$com2"
  start_sim "$work" "$com1" || return 1
  local code=0
  (cd "$work" && exec env -u DISPLAY timeout "${KORDLINK_WINE_TIMEOUT:-120}" "$wine64" "$settings_exe") || code=$?
  wine_stop_server
  stop_sim
  return $code
}

# Every pause of kordlink.exe whole by the performance counter, traced or not.
check_pauses() {
  local work=$1 code=0
  mkdir -p "$work"
  (cd "$work" && exec env -u DISPLAY timeout "${KORDLINK_WINE_TIMEOUT:-120}" "$wine64" "$win_build_dir/bin/pause_test.exe") ||
    code=$?
  wine_stop_server
  return $code
}

cases=("$@")
if ((${#cases[@]} == 0)); then
  for d in "$source_dir/kordlink/tests/golden"/*/ "$here/cases"/*/; do
    [ -f "$d/case" ] && cases+=("${d%/}")
  done
fi

passed=0
failed=0
# check NAME REPORT COMMAND...: PASS, or FAIL with the command's report indented.
check() {
  local name=$1 report=$2
  shift 2
  if "$@" >"$report" 2>&1; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    sed 's/^/    /' "$report"
    failed=$((failed + 1))
  fi
}

# run_named NAME CASE_DIR WORK [PORT-VARIABLE LINK]: one case, PASS or FAIL.
# Wine now and then ends a program it has just started, before the program
# runs a line of its own (seen as code 1 with nothing shown: the code Wine's
# server gives the programs it ends), and now and then kills one that ends on
# Ctrl-C (SIGKILL, 137). Such a run is shown and the case runs once more; a
# fault of kordlink's own fails the second run as well.
run_named() {
  local name=$1 case_dir=$2 work=$3
  shift 3
  mkdir -p "$work"
  if run_case "$case_dir" "$work" "$@" >"$work/report" 2>&1; then
    echo "PASS $name"
    passed=$((passed + 1))
    return
  fi
  if [ -e "$work/never-started" ] || [ -e "$work/killed-by-wine" ]; then
    if [ -e "$work/never-started" ]; then
      echo "AGAIN $name: kordlink.exe did not get going"
    else
      echo "AGAIN $name: Wine killed kordlink.exe as it ended on Ctrl-C"
    fi
    sed 's/^/    /' "$work/report"
    mkdir -p "$work-again"
    check "$name" "$work-again/report" run_case "$case_dir" "$work-again" "$@"
    return
  fi
  echo "FAIL $name"
  sed 's/^/    /' "$work/report"
  failed=$((failed + 1))
}
for case_dir in "${cases[@]}"; do
  run_named "$(basename "$case_dir")" "$case_dir" "$tmp/cases/$(basename "$(dirname "$case_dir")")-$(basename "$case_dir")"
done
if (($# == 0)); then
  check line-settings "$tmp/line-settings.report" check_line_settings "$tmp/line-settings"
  check pauses "$tmp/pauses.report" check_pauses "$tmp/pauses"
  # Any COM port through KORDLINK_COM1 / KORDLINK_COM2: the registry maps COM7
  # and COM12 (a name Windows opens only in its \\.\ form) to links of their
  # own, COM1 and COM2 lead nowhere; the recorded sessions must run as they
  # were recorded.
  if wine_map_port COM7 "$tmp/com7" && wine_map_port COM12 "$tmp/com12"; then
    wine_stop_server
    golden=$source_dir/kordlink/tests/golden
    run_named "gr KORDLINK_COM1=COM7" "$golden/gr" "$tmp/named/com7" KORDLINK_COM1=COM7 "$tmp/com7"
    run_named 'gr KORDLINK_COM1=\\.\COM12' "$golden/gr" "$tmp/named/com12" 'KORDLINK_COM1=\\.\COM12' "$tmp/com12"
    run_named "gs-com2 KORDLINK_COM2=COM12" "$here/cases/gs-com2" "$tmp/named/com12-2" KORDLINK_COM2=COM12 "$tmp/com12"
  else
    echo "FAIL the registry mapping of COM7 and COM12"
    failed=$((failed + 1))
  fi
fi

echo "$passed passed, $failed failed"
((failed == 0 && passed > 0))
