#!/usr/bin/env bash
# Builds optimised and prints the figures of kordlink against talvix-sim
# (and, when the Windows build and Wine are there, kordlink.exe under Wine).
# Usage: bench/run.sh [rings-for-SR]   (default 2600: about three minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kordlink talvix-sim kordlink_bench
build/bin/kordlink_bench "${1:-2600}"
if [ -x bench/wine_gap.sh ] && [ -x build-win/bin/kordlink.exe ]; then
  bash bench/wine_gap.sh
fi
if [ -x bench/orvelle_bench.sh ]; then
  bash bench/orvelle_bench.sh
fi
