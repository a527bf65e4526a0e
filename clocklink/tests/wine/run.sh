#!/usr/bin/env bash
# Runs kordlink.exe under Wine against talvix-sim, one case folder at a time,
# and compares the exit code, the files left behind and the bytes on the wire
# with the ones the case expects.
#
#   run.sh BUILD_DIR WIN_BUILD_DIR [CASE_DIR...]
#
# BUILD_DIR holds bin/talvix-sim (native build), WIN_BUILD_DIR bin/kordlink.exe
# (cross build). Without CASE_DIRs every folder of clocklink/tests/golden and of
# clocklink/tests/wine/cases runs. A case folder holds:
#   command         kordlink's words after the program name, e.g. "1 GF out.txt"
#   scenario        the simulator's scenario (optional: the built-in clock)
#   expected/exit   the exit code
#   expected/wire   the bytes on the wire, one a line: "H 41" from the host, "C 4F" from the clock
#   expected/stdout (optional) what kordlink prints, with LF line ends
#   expected/*      any other file: what the run must leave under that name, byte for byte
#   escape          (optional) press Escape once the host has sent this many bytes
# Any other file of the folder (an input file) is copied beside the run.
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
for f in "$sim" "$exe"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "missing $f" >&2; exit 2; }
done

source "$here/wine_prefix.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kordlink-wine.XXXXXX")
sim_pid=""
wineserver=""

cleanup() {
  [ -n "$wineserver" ] && wine_stop_server
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The wire log without timestamps or notes, one byte a line.
wire_bytes() {
  awk '$2 == "H" || $2 == "C" {
         for (i = 3; i <= NF; i++) {
           h = toupper($i); gsub(/^0X/, "", h)
           for (j = 1; j < length(h); j += 2) print $2, substr(h, j, 2)
         }
       }' "$1"
}

host_bytes_at_least() { [ "$(wire_bytes "$1" | grep -c '^H')" -ge "$2" ]; }

escape_exe=$win_build_dir/bin/press_escape.exe
if [ ! -f "$escape_exe" ]; then
  # A cross build configured without the helper: build it here.
  escape_exe=$tmp/press_escape.exe
  cxx=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++)
  "$cxx" -std=c++20 -O2 -static "$here/press_escape.cpp" -o "$escape_exe" ||
    { echo "cannot build press_escape.exe" >&2; exit 2; }
fi

echo "setting up a Wine prefix in $tmp/prefix"
wine_setup "$tmp" || exit 2

passed=0
failed=0

# Runs one case; prints why it failed on standard output and returns 1.
run_case() {
  local case_dir=$1 work=$2
  mkdir -p "$work/run"
  local f
  for f in "$case_dir"/*; do
    case $(basename "$f") in
      command | scenario | escape | expected) ;;
      *) cp -r "$f" "$work/run/" ;;
    esac
  done
  [ -f "$case_dir/command" ] || { echo "no command file"; return 1; }
  [ -f "$case_dir/expected/exit" ] || { echo "no expected/exit"; return 1; }
  local -a words
  read -r -a words <"$case_dir/command"
  local -a scenario=()
  [ -f "$case_dir/scenario" ] && scenario=(--scenario "$case_dir/scenario")

  rm -f "$com1"
  "$sim" --link "$com1" "${scenario[@]}" --log "$work/wire.log" --ready "$work/ready" \
    --max-seconds 300 >"$work/sim.out" 2>&1 &
  sim_pid=$!
  if ! wine_wait_for 10 test -e "$work/ready"; then
    echo "simulator not ready:"; cat "$work/sim.out"
    return 1
  fi

  local code ok=0
  (cd "$work/run" && exec timeout ${KORDLINK_WINE_TIMEOUT:-120} "$wine64" "$exe" "${words[@]}") \
    >"$work/stdout" 2>"$work/stderr" &
  local kord_pid=$!
  if [ -f "$case_dir/escape" ]; then
    local after
    after=$(tr -d ' \r\n' <"$case_dir/escape")
    if ! wine_wait_for 60 host_bytes_at_least "$work/wire.log" "$after"; then
      echo "the host never sent $after bytes"; ok=1
    elif ! kill -0 "$kord_pid" 2>/dev/null; then
      echo "kordlink ended before Escape was pressed"; ok=1
    elif ! "$wine64" "$escape_exe"; then
      echo "press_escape.exe failed"; ok=1
    fi
  fi
  wait "$kord_pid"
  code=$?

  # The server may still hold the line; let it go before the pty closes.
  wine_stop_server
  kill "$sim_pid" 2>/dev/null
  wait "$sim_pid" 2>/dev/null
  sim_pid=""

  local expected_code
  expected_code=$(tr -d ' \r\n' <"$case_dir/expected/exit")
  if [ "$code" != "$expected_code" ]; then
    echo "exit code $code, expected $expected_code"
    ok=1
  fi
  for f in "$case_dir"/expected/*; do
    local name
    name=$(basename "$f")
    case $name in
      exit) ;;
      stdout)
        # The console's text mode ends lines with CR LF.
        if ! tr -d '\r' <"$work/stdout" | cmp -s "$f" -; then
          echo "standard output differs:"; tr -d '\r' <"$work/stdout" | diff -u "$f" - | head -n 40
          ok=1
        fi ;;
      wire)
        wire_bytes "$work/wire.log" >"$work/wire"
        if ! diff -u "$f" "$work/wire" >"$work/wire.diff"; then
          echo "wire differs:"; head -n 40 "$work/wire.diff"
          ok=1
        fi ;;
      *)
        if [ ! -f "$work/run/$name" ]; then
          echo "no file $name"
          ok=1
        elif ! cmp -s "$f" "$work/run/$name"; then
          echo "$name differs: expected"; od -An -c "$f" | head -n 5
          echo "got"; od -An -c "$work/run/$name" | head -n 5
          ok=1
        fi ;;
    esac
  done
  return $ok
}

cases=("$@")
if ((${#cases[@]} == 0)); then
  for d in "$source_dir/clocklink/tests/golden"/*/ "$here/cases"/*/; do
    [ -f "$d/command" ] && cases+=("${d%/}")
  done
fi

for case_dir in "${cases[@]}"; do
  name=$(basename "$case_dir")
  work=$tmp/cases/$(basename "$(dirname "$case_dir")")-$name
  mkdir -p "$work"
  if run_case "$case_dir" "$work" >"$work/report"; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    sed 's/^/    /' "$work/report"
    failed=$((failed + 1))
  fi
done

echo "$passed passed, $failed failed"
((failed == 0 && passed > 0))
