#!/usr/bin/env bash
# Figures of orvelle against fenmar-sim on a virtual X display: CPU while a
# race read waits, peak resident memory, the pace of a read, and time from
# start to a shown window (bench/orvelle_bench.cpp). Builds nothing itself;
# about a minute and a half.
# Usage: bench/orvelle_bench.sh [build-dir]   (default: build)
# The bench program is build-dir's, else build's: an earlier build's orvelle
# is measured by today's bench.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin=$(cd "$build/bin" 2>/dev/null && pwd) || bin=
if [ -z "$bin" ] || [ ! -x "$bin/orvelle" ] || [ ! -x "$bin/fenmar-sim" ]; then
  echo "orvelle_bench: build first: cmake --build $build --target orvelle fenmar-sim orvelle_bench" >&2
  exit 1
fi
bench=$bin/orvelle_bench
[ -x "$bench" ] || bench=build/bin/orvelle_bench
[ -x "$bench" ] || { echo "orvelle_bench: build first: cmake --build $build --target orvelle_bench" >&2; exit 1; }
for tool in Xvfb xdotool /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "orvelle_bench: $tool is missing" >&2; exit 1; }
done
exec timeout 240 "$bench" "$bin"
