#!/usr/bin/env bash
# The gap between two bytes that kordlink sends, as the clock sees them: an SR
# upload of many rings to talvix-sim, timed from the simulator's log. Runs
# kordlink.exe under Wine beside a bare Sleep(3) loop (the floor of a pause
# there) and, when the native build has it, kordlink as well.
#
#   bench/wine_gap.sh [BUILD_DIR [WIN_BUILD_DIR [RINGS]]]   (defaults: build build-win 300)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$root/build}" && pwd)
win_build_dir=$(cd "${2:-$root/build-win}" && pwd)
rings=${3:-300}
sim=$build_dir/bin/talvix-sim
wire_log=$build_dir/bin/wire-log
exe=$win_build_dir/bin/kordlink.exe
native=$build_dir/bin/kordlink
[ -x "$sim" ] || { echo "missing $sim" >&2; exit 2; }
[ -f "$exe" ] || { echo "missing $exe" >&2; exit 2; }
cxx=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++) ||
  { echo "missing x86_64-w64-mingw32-g++" >&2; exit 2; }

source "$root/testkit/wine_prefix.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kordlink-gap.XXXXXX")
sim_pid=""
wineserver=""
cleanup() {
  [ -n "$wineserver" ] && wine_stop_server
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# A ring list file as GR writes it.
{
  printf '%04d\r\n' "$rings"
  for ((i = 0; i < rings; i++)); do
    printf 'AB-CD-%010d x0A1B%04X\r\n' "$i" "$i"
  done
} >"$tmp/rings.txt"

# Median, 99th percentile (nearest rank) and mean of gaps given in
# microseconds, one a line.
figures() {
  sort -n | awk '{ g[NR] = $1; sum += $1 }
      END {
        if (NR == 0) { print "no gaps"; exit 1 }
        m = int((NR + 1) / 2); p = int(NR * 0.99 + 0.999999)
        printf "%d gaps: median %.3f ms, p99 %.3f ms, mean %.3f ms\n", NR, g[m] / 1000, g[p] / 1000, sum / NR / 1000
      }'
}

# The gaps between host bytes within the longest unbroken run of them: the
# ring data of the upload.
upload_gaps() { "$wire_log" gaps H "$1"; }

median_ms() { sort -n | awk '{ g[NR] = $1 } END { printf "%.3f", g[int((NR + 1) / 2)] / 1000 }'; }

# Runs one upload against a fresh simulator on the given link path.
measure() {
  local label=$1 link=$2; shift 2
  rm -f "$link" "$tmp/ready"
  "$sim" --link "$link" --log "$tmp/$label.log" --ready "$tmp/ready" --max-seconds 600 >/dev/null 2>&1 &
  sim_pid=$!
  wine_wait_for 10 test -e "$tmp/ready" || { echo "simulator not ready" >&2; exit 1; }
  local code=0
  (cd "$tmp" && "$@" SR out.txt rings.txt) >/dev/null 2>&1 || code=$?
  kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
  [ "$code" -eq 0 ] || { echo "$label: kordlink ended with $code" >&2; exit 1; }
  printf '%-8s SR of %d rings, ' "$label" "$rings"
  upload_gaps "$tmp/$label.log" | figures
}

wine_setup "$tmp"
# The bare Sleep(3) loop runs beside kordlink.exe, about as long as its
# upload, so that both see the same load.
"$cxx" -O2 -static -o "$tmp/sleep_loop_win.exe" "$root/bench/sleep_loop_win.cpp" -lwinmm
"$wine64" "$tmp/sleep_loop_win.exe" $((20 * rings + 10)) >"$tmp/bare.txt" 2>/dev/null &
bare_pid=$!
measure wine "$com1" "$wine64" "$exe" 1
wait "$bare_pid"
printf '%-8s bare Sleep(3) loop beside it, ' "wine"
figures <"$tmp/bare.txt"
echo "wine     kordlink.exe minus the bare loop, median: $(awk -v a="$(upload_gaps "$tmp/wine.log" | median_ms)" \
  -v b="$(median_ms <"$tmp/bare.txt")" 'BEGIN { printf "%+.3f ms", a - b }')"
wine_stop_server
if [ -x "$native" ]; then
  measure linux "$tmp/native-com1" env KORDLINK_COM1="$tmp/native-com1" "$native" 1
fi
