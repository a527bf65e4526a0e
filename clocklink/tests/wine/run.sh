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
#   expected/*      any other file: what the run must leave under that name, byte for byte
#   escape          (optional) press Escape once the host has sent this many bytes
# Any other file of the folder (an input file) is copied beside the run.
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

# Debian keeps the 64-bit loader and the server in Wine's library folder.
find_wine_tool() {
  local found
  found=$(dpkg -L wine64 2>/dev/null | grep -E "/$1\$" | head -n1)
  [ -n "$found" ] && [ -x "$found" ] || found=$(command -v "$2" 2>/dev/null)
  [ -n "$found" ] || { echo "cannot find $2 (install wine64)" >&2; exit 2; }
  echo "$found"
}
wine64=$(find_wine_tool wine64 wine64)
wineserver=$(find_wine_tool wineserver64 wineserver)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kordlink-wine.XXXXXX")
export WINEPREFIX=$tmp/prefix WINESERVER=$wineserver WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no runtime installers in a fresh prefix
unset DISPLAY WAYLAND_DISPLAY
com1=$tmp/com1
sim_pid=""

cleanup() {
  "$wineserver" -k 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Polls until the command succeeds; false after about the given seconds.
wait_for() {
  local seconds=$1; shift
  local tries=$((seconds * 20))
  until "$@"; do
    ((tries-- > 0)) || return 1
    sleep 0.05
  done
}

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
  x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static "$here/press_escape.cpp" -o "$escape_exe" ||
    { echo "cannot build press_escape.exe" >&2; exit 2; }
fi

echo "setting up a Wine prefix in $WINEPREFIX"
"$wine64" wineboot -i >"$tmp/wineboot.log" 2>&1 || { cat "$tmp/wineboot.log" >&2; exit 2; }
# The registry mapping survives Wine's start-up; dosdevices/com1 would not.
"$wine64" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$com1" /f >/dev/null 2>&1 ||
  { echo "cannot map COM1" >&2; exit 2; }
"$wineserver" -k 2>/dev/null
"$wineserver" -w 2>/dev/null

passed=0
failed=0
failures=()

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
  if ! wait_for 10 test -e "$work/ready"; then
    echo "simulator not ready:"; cat "$work/sim.out"
    return 1
  fi

  local code
  (cd "$work/run" && exec timeout ${KORDLINK_WINE_TIMEOUT:-120} "$wine64" "$exe" "${words[@]}") \
    >"$work/stdout" 2>"$work/stderr" &
  local kord_pid=$!
  if [ -f "$case_dir/escape" ]; then
    local after
    after=$(tr -d ' \r\n' <"$case_dir/escape")
    if ! wait_for 60 host_bytes_at_least "$work/wire.log" "$after"; then
      echo "the host never sent $after bytes"
    elif ! kill -0 "$kord_pid" 2>/dev/null; then
      echo "kordlink ended before Escape was pressed"
    else
      "$wine64" "$escape_exe" || echo "press_escape.exe failed"
    fi
  fi
  wait "$kord_pid"
  code=$?

  # The server may still hold the line; let it go before the pty closes.
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  kill "$sim_pid" 2>/dev/null
  wait "$sim_pid" 2>/dev/null
  sim_pid=""

  local ok=0 expected_code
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
    failures+=("$name")
  fi
done

echo "$passed passed, $failed failed"
((failed == 0 && passed > 0))
