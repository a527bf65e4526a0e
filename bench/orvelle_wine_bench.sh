#!/usr/bin/env bash
# Figures of orvelle.exe under Wine against fenmar-sim, as orvelle_bench.sh
# gives them for the Linux program: CPU while a race read waits (Wine's
# server and the prefix's other processes apart), peak resident memory, the
# pace of a read, and time from start to a shown window. Makes a fresh
# prefix with COM1 mapped; the bench starts its own X display. Builds
# nothing itself; about two minutes.
# Usage: bench/orvelle_wine_bench.sh [BUILD_DIR [WIN_BUILD_DIR]]   (defaults: build build-win)
# BUILD_DIR holds fenmar-sim (and the bench program, else build's: an earlier
# build is measured by today's bench), WIN_BUILD_DIR bin/orvelle.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
win=${2:-build-win}
bin=$(cd "$build/bin" 2>/dev/null && pwd) || bin=
exe=$(cd "$win/bin" 2>/dev/null && pwd)/orvelle.exe || exe=
if [ -z "$bin" ] || [ ! -x "$bin/fenmar-sim" ]; then
  echo "orvelle_wine_bench: build first: cmake --build $build --target fenmar-sim orvelle_bench" >&2
  exit 1
fi
[ -f "$exe" ] || { echo "orvelle_wine_bench: build first: cmake --build $win --target orvelle_win" >&2; exit 1; }
bench=$bin/orvelle_bench
[ -x "$bench" ] || bench=build/bin/orvelle_bench
[ -x "$bench" ] || { echo "orvelle_wine_bench: build first: cmake --build $build --target orvelle_bench" >&2; exit 1; }
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "orvelle_wine_bench: $tool is missing" >&2; exit 1; }
done

source testkit/wine_prefix.sh
tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvelle-wine-bench.XXXXXX")
cleanup() {
  [ -n "${wineserver:-}" ] && wine_stop_server
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
wine_setup "$tmp"
export WINE64=$wine64
# Not exec'd: Wine's server and the prefix go when it ends, however it ends.
timeout 400 "$bench" "$bin" --wine "$exe" "$tmp"
