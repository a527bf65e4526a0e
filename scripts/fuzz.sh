#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each on
# a copy of its seed corpus, earlier findings first: the targets that take
# bytes from a clock (kordlink's clock side, orvelle's race read) and kordlink's
# input files for the given seconds (default 60), orvelle's texts, the
# wire-log reader and the scenario parsers for a third of that (at least 5 s).
# Exits non-zero when a target reports a finding; its input is kept in
# build-fuzz/runs/<target>/ as crash-*, leak-*, timeout-* or oom-*.
#
#   bash scripts/fuzz.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 [seconds-per-target]" >&2; exit 2; }

bash scripts/install-deps.sh --fuzz

build=build-fuzz
cmake --preset fuzz >/dev/null
names=(clock_side input_files race_read start_and_hex wire_log scenarios)
cmake --build "$build" --target "${names[@]/#/fuzz_}" -j2

short=$((seconds / 3 > 5 ? seconds / 3 : 5))
status=0
for name in "${names[@]}"; do
  target="fuzz_$name"
  case $name in
    clock_side | input_files | race_read) time=$seconds ;;
    *) time=$short ;;
  esac
  run="$build/runs/$target"
  rm -rf "$run"
  mkdir -p "$run"
  cp -r "fuzz/corpus/$name" "$run/corpus"
  # Earlier findings run first, so a fixed one stays fixed.
  regressions=()
  [ -d "fuzz/regressions/$name" ] && regressions=("fuzz/regressions/$name")
  set +e
  "$build/bin/$target" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$run/" "$run/corpus" "${regressions[@]}" >"$run/log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log" | tail -1)
  echo "$target: ${runs:-0} executions in ${time} s, exit $rc"
  if [ "$rc" -ne 0 ] || ls "$run"/crash-* "$run"/leak-* "$run"/timeout-* "$run"/oom-* >/dev/null 2>&1; then
    status=1
    grep -E 'FINDING|ERROR|SUMMARY|Test unit written' "$run/log" | head -20 || true
    echo "  log: $run/log"
  fi
done
exit "$status"
