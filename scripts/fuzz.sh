#!/usr/bin/env bash
# Builds the kordlink fuzz targets with clang (libFuzzer, ASan, UBSan) and runs
# each for the given seconds (default 60) on a copy of its seed corpus.
# Exits non-zero when a target reports a finding; its input is kept in
# build-fuzz/runs/<target>/ as crash-*, leak-*, timeout-* or oom-*.
#
#   bash scripts/fuzz.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 [seconds-per-target]" >&2; exit 2; }

bash scripts/install-deps.sh

build=build-fuzz
CXX=clang++ cmake -S . -B "$build" -DCLOCKS_FUZZ=ON -DCLOCKS_BUILD_ORVELLE=OFF -DCLOCKS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_clock_side fuzz_input_files -j2

status=0
for name in clock_side input_files; do
  target="fuzz_$name"
  run="$build/runs/$target"
  rm -rf "$run"
  mkdir -p "$run"
  cp -r "fuzz/corpus/$name" "$run/corpus"
  # Earlier findings run first, so a fixed one stays fixed.
  regressions=()
  [ -d "fuzz/regressions/$name" ] && regressions=("fuzz/regressions/$name")
  set +e
  "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$run/" "$run/corpus" "${regressions[@]}" >"$run/log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log" | tail -1)
  echo "$target: ${runs:-0} executions in ${seconds} s, exit $rc"
  if [ "$rc" -ne 0 ] || ls "$run"/crash-* "$run"/leak-* "$run"/timeout-* "$run"/oom-* >/dev/null 2>&1; then
    status=1
    grep -E 'FINDING|ERROR|SUMMARY|Test unit written' "$run/log" | head -20 || true
    echo "  log: $run/log"
  fi
done
exit "$status"
