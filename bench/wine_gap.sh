#!/usr/bin/env bash
# The gap between two bytes that kordlink sends, as the clock sees them: an SR
# upload of many rings to talvix-sim, timed from the simulator's log. Runs
# kordlink.exe under Wine and, when the native build has it, kordlink as well.
#
#   bench/wine_gap.sh [BUILD_DIR [WIN_BUILD_DIR [RINGS]]]   (defaults: build build-win 300)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$root/build}" && pwd)
win_build_dir=$(cd "${2:-$root/build-win}" && pwd)
rings=${3:-300}
sim=$build_dir/bin/talvix-sim
exe=$win_build_dir/bin/kordlink.exe
native=$build_dir/bin/kordlink
[ -x "$sim" ] || { echo "missing $sim" >&2; exit 2; }
[ -f "$exe" ] || { echo "missing $exe" >&2; exit 2; }

source "$root/kordlink/tests/wine/wine_prefix.sh"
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

# Median and 99th percentile (nearest rank) of the gaps between host bytes
# within the longest unbroken run of them: the ring data of the upload.
gap_figures() {
  awk '$2 == "H" { t[++n] = $1; if (!run) start = n; run = 1
                   if (n - start + 1 > best) { best = n - start + 1; first = start }
                   next }
       { run = 0 }
       END { for (i = first + 1; i < first + best; i++) print t[i] - t[i - 1] }' "$1" |
    sort -n | awk '{ g[NR] = $1 }
      END {
        if (NR == 0) { print "no bytes"; exit 1 }
        m = int((NR + 1) / 2); p = int(NR * 0.99 + 0.999999)
        printf "%d gaps: median %.2f ms, p99 %.2f ms\n", NR, g[m] / 1000, g[p] / 1000
      }'
}

# Runs one upload against a fresh simulator on the given link path.
measure() {
  local label=$1 link=$2; shift 2
  rm -f "$link" "$tmp/ready"
  "$sim" --link "$link" --log "$tmp/$label.log" --ready "$tmp/ready" --max-seconds 600 >/dev/null 2>&1 &
  sim_pid=$!
  wine_wait_for 10 test -e "$tmp/ready" || { echo "simulator not ready" >&2; exit 1; }
  local code=0
  (cd "$tmp" && "$@" SR out.txt rings.txt) >/dev/null 2>&1 || code=$?
  [ -n "$wineserver" ] && wine_stop_server
  kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
  [ "$code" -eq 0 ] || { echo "$label: kordlink ended with $code" >&2; exit 1; }
  printf '%-8s SR of %d rings, ' "$label" "$rings"
  gap_figures "$tmp/$label.log"
}

wine_setup "$tmp"
measure wine "$com1" "$wine64" "$exe" 1
if [ -x "$native" ]; then
  wine_stop_server
  measure linux "$tmp/native-com1" env KORDLINK_COM1="$tmp/native-com1" "$native" 1
fi
