#!/usr/bin/env bash
# Builds optimised and prints where the time above a 3 ms pause goes on this
# machine, the figures of kordlink against talvix-sim
# and kordlink.exe under Wine, then the figures of orvelle and of orvelle.exe
# under Wine.
# Usage: bench/run.sh [rings-for-SR]   (default 2600: about three minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLOCKS_QT_WINDOW=ON >/dev/null
cmake --build build -j"$(nproc)" --target kordlink talvix-sim kordlink_bench pause_probe orvelle fenmar-sim orvelle_bench
build/bin/pause_probe
build/bin/kordlink_bench "${1:-2600}"
bash scripts/build-win.sh >/dev/null
bash bench/wine_gap.sh build build-win 300
bash bench/orvelle_bench.sh build
bash bench/orvelle_wine_bench.sh build build-win
