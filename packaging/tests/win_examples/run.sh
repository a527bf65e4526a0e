#!/usr/bin/env bash
# The Windows examples of docs/examples under Wine, against the simulated
# clocks, as docs_examples_test runs the Linux ones:
#   - kordlink_call_win.exe starts kordlink.exe hidden, in its job, with
#     KORDLINK_TIMEOUT, and ends RR itself; it must print what the clock
#     holds (kordlink_call_win.c.expected);
#   - kordlink_call_win.py runs with the Linux python3, kordlink.exe through
#     Wine as its KORDLINK command (kordlink_call_win.py.expected); with no
#     kordlink.exe where KORDLINK names it, it says so and how to name it;
#   - the caller killed in the middle of RR: its job ends kordlink.exe (which
#     without the job reads rings on), leaving the port free for the next run;
#   - orvelle_call_win.exe makes C:\RACE1 in a fresh prefix, starts
#     orvelle.exe, whose "Ler Prova" is clicked on a virtual display, and
#     must print what the Linux orvelle examples print.
# A fresh prefix whose registry maps COM1 to a link in the work folder.
#
#   run.sh BUILD_DIR WIN_BUILD_DIR
#
# BUILD_DIR: the native build (the simulators, wire-log); WIN_BUILD_DIR: the
# cross build (bin/kordlink.exe, bin/orvelle.exe and the examples built).
# WIN_EXAMPLES_KEEP=1 keeps the work folder.
set -uo pipefail

(($# == 2)) || { echo "usage: $0 BUILD_DIR WIN_BUILD_DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../../.." && pwd)
build_dir=$(cd "$1" && pwd) || exit 2
win=$(cd "$2" && pwd)/bin || exit 2
bin=$build_dir/bin
# Built before the tests start (a test never builds, beside tests that keep time).
for f in "$bin/talvix-sim" "$bin/fenmar-sim" "$bin/wire-log" "$bin/drive-window"; do
  [ -x "$f" ] || { echo "missing $f: build it first (cmake --build $build_dir)" >&2; exit 2; }
done
for f in "$win/kordlink.exe" "$win/orvelle.exe" "$win/kordlink_call_win.exe" "$win/orvelle_call_win.exe"; do
  [ -f "$f" ] || { echo "missing $f (scripts/build-win.sh builds it)" >&2; exit 2; }
done
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "needs Xvfb and xdotool" >&2; exit 2; }

source "$source_dir/testkit/wine_prefix.sh"
source "$source_dir/packaging/tests/common.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/win-examples.XXXXXX")
work=$tmp # start_talvix_sim links the clock at $work/com1, which is COM1
sim_pid=
caller=
cleanup() {
  [ -n "$caller" ] && kill -9 -- -"$caller" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  [ -n "${wineserver:-}" ] && wine_stop_server
  if [ -n "${WIN_EXAMPLES_KEEP:-}" ]; then echo "kept $tmp" >&2; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A file as a Windows program names it: Wine shows the root as Z:.
windows_path() { echo "Z:${1//\//\\}"; }

stop_sim() {
  kill "$sim_pid" 2>/dev/null
  wait "$sim_pid" 2>/dev/null
  sim_pid=
}

echo "setting up a Wine prefix in $tmp/prefix"
wine_setup "$tmp" || exit 2
cd "$tmp" || exit 2

# Wine now and then ends a program it has just started before the program
# runs a line of its own, a way Windows never takes: a run that fails is
# worth one more, and a fault of the example's or the programs' own fails
# that one as well. Each run says why it failed in $why.
twice() {
  why=
  "$@" && return 0
  echo "AGAIN $*: $why" >&2
  wine_stop_server
  why=
  "$@" || fail "$*: $why"
}

# --- kordlink: the same calls from C and from Python, each against a fresh clock.
kordlink_example() {
  local example=$1 code=0
  rm -rf "work-$example"
  start_talvix_sim "$bin" --scenario "$here/kordlink_win.scn" --log "$tmp/kordlink-$example.log"
  if [ "$example" = c ]; then
    KORDLINK=$(windows_path "$win/kordlink.exe") "$wine64" "$win/kordlink_call_win.exe" work-c 3 \
      >"$tmp/out-c" 2>"$tmp/err-c" || code=$?
  else
    KORDLINK="$wine64 $win/kordlink.exe" python3 "$source_dir/docs/examples/kordlink_call_win.py" work-py 3 \
      >"$tmp/out-py" 2>"$tmp/err-py" || code=$?
  fi
  stop_sim
  wine_stop_server
  [ "$code" = 0 ] || { why="ended with $code"; cat "$tmp/err-$example" >&2; return 1; }
  # The C runtime's text mode ends each line printed with CR LF.
  diff -u "$here/kordlink_call_win.$example.expected" <(tr -d '\r' <"$tmp/out-$example") ||
    { why="printed something else"; cat "$tmp/err-$example" >&2; return 1; }
  echo "kordlink_call_win.$example: as expected"
}
twice kordlink_example c
twice kordlink_example py

# --- kordlink_call_win.py with no program where KORDLINK names it: the
# reason and how to name kordlink.exe, not Python's traceback.
code=0
KORDLINK=$tmp/no-such-folder/kordlink.exe python3 "$source_dir/docs/examples/kordlink_call_win.py" work-missing 3 \
  >"$tmp/out-missing" 2>"$tmp/err-missing" || code=$?
{ [ "$code" = 1 ] && grep -q "^kordlink_call_win.py: cannot start .*/no-such-folder/kordlink.exe: " "$tmp/err-missing" &&
  grep -q "set KORDLINK=" "$tmp/err-missing" && ! grep -q Traceback "$tmp/err-missing"; } ||
  { cat "$tmp/err-missing" >&2; fail "kordlink_call_win.py without kordlink.exe ended with $code, saying the above"; }
echo "kordlink_call_win.py without kordlink.exe: says how to name it"

# --- kordlink: the caller killed in the middle of RR, against the built-in
# clock, which gives rings for ever. Its job goes with it and takes
# kordlink.exe along: a GS started next opens the port.
killed_caller() {
  rm -rf work-killed
  start_talvix_sim "$bin" --log "$tmp/killed.log"
  # A group of its own, which a kill reaches whole: a 32-bit caller runs in
  # a child of Wine's loader. Wine starts kordlink.exe in a session of its own.
  KORDLINK=$(windows_path "$win/kordlink.exe") setsid "$wine64" "$win/kordlink_call_win.exe" work-killed 30 \
    >"$tmp/out-killed" 2>"$tmp/err-killed" &
  caller=$!
  # Killed once RR has taken its first ring.
  wine_wait_for 90 test -s work-killed/antenna.txt || why="RR took no ring"
  kill -9 -- -"$caller" 2>/dev/null
  wait "$caller" 2>/dev/null
  caller=
  [ -z "$why" ] || { stop_sim; return 1; }
  # Nothing but the job ends kordlink.exe here: the clock keeps answering.
  wine_wait_for 10 bash -c '! pgrep -f "kordlink\.exe 1 RR work-killed" >/dev/null' ||
    fail "kordlink.exe outlived its killed caller"
  # A fresh clock: the port lock of a kordlink.exe still running would refuse GS.
  stop_sim
  start_talvix_sim "$bin"
  local code=0
  KORDLINK_TIMEOUT=10 "$wine64" "$win/kordlink.exe" 1 GS work-killed/after.txt </dev/null 2>"$tmp/err-after" ||
    code=$?
  stop_sim
  wine_stop_server
  [ "$code" = 0 ] && [ "$(cat work-killed/after.txt)" = OK ] ||
    { cat "$tmp/err-after" >&2; why="after the killed caller, GS ended with $code"; return 1; }
  echo "kordlink_call_win.exe killed: kordlink.exe ended with it, the port free"
}
twice killed_caller

# --- orvelle: "Ler Prova" pressed on a virtual display while the example
# waits; the example must make C:\RACE1, which a fresh prefix lacks.
# drive-window starts the example with fenmar-sim on $tmp/com1 (COM1), clicks,
# and ends with the example's status.
orvelle_example() {
  rm -rf prefix/drive_c/RACE1
  local code=0
  ORVELLE=$(windows_path "$win/orvelle.exe") "$bin/drive-window" --work "$tmp" --press read --timeout 90 "$bin" \
    -- "$wine64" "$win/orvelle_call_win.exe" || code=$?
  case $code in
  0) ;;
  125) cat "$tmp/orvelle.err" >&2; why="drive-window could not drive it (its reason above)"; return 1 ;;
  *) cat "$tmp/orvelle.err" >&2; why="ended with $code"; return 1 ;;
  esac
  diff -u "$source_dir/packaging/tests/examples_orvelle.expected" <(tr -d '\r' <"$tmp/orvelle.out") ||
    { why="printed something else"; return 1; }
  local taken=(prefix/drive_c/RACE1/IMPORTED/*/FEN4X.TXT)
  [ -f "${taken[0]}" ] && [ ! -e prefix/drive_c/RACE1/FEN4X.TXT ] ||
    { why="FEN4X.TXT was not moved into C:\\RACE1\\IMPORTED: $(find prefix/drive_c/RACE1)"; return 1; }
  echo "orvelle_call_win.exe: as expected, FEN4X.TXT taken into ${taken[0]#prefix/drive_c/}"
}
twice orvelle_example
echo "Windows examples complete"
