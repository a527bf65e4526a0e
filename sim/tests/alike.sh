#!/usr/bin/env bash
# Both simulators behave alike where a user sees them: every sample scenario
# is taken; a scenario that cannot be used ends with 2 and names the file;
# --log starts its file afresh and without --log nothing is logged anywhere;
# a run a recording does not hold, and --run without --replay, are refused;
# the time limit is said on standard error; --version shows the version.
#
#   alike.sh BIN-DIR SOURCE-DIR
set -uo pipefail
bin=$1 source=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/sim-alike.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failed=0
check() { # NAME CONDITION...
  local name=$1
  shift
  if "$@"; then echo "PASS $name"; else echo "FAIL $name"; failed=1; fi
}

for sim in talvix-sim fenmar-sim; do
  kind=${sim%-sim}
  [ -x "$bin/$sim" ] || continue

  # A sample scenario is taken, and the time limit ends the run with 0 and
  # a line on standard error; nothing else is written anywhere unasked.
  for scenario in "$source/sim/$kind/scenarios/"*.scn; do
    name="$sim $(basename "$scenario")"
    "$bin/$sim" --scenario "$scenario" --max-seconds 1 >"$tmp/out" 2>"$tmp/err"
    code=$?
    check "$name: time limit ends it with 0" [ "$code" = 0 ]
    check "$name: only the device path on standard output" \
      bash -c '[ "$(wc -l <"$1")" = 1 ] && grep -q "^/dev/" "$1"' _ "$tmp/out"
    check "$name: the time limit said on standard error" \
      bash -c '[ "$(wc -l <"$1")" = 1 ] && grep -q "^$2: ended after 1 s (--max-seconds); /dev/.* is gone$" "$1"' \
      _ "$tmp/err" "$sim"
  done

  # A scenario that cannot be used.
  printf 'no such statement here\n' >"$tmp/bad.scn"
  "$bin/$sim" --scenario "$tmp/bad.scn" --max-seconds 1 >"$tmp/out" 2>"$tmp/err"
  code=$?
  check "$sim: a bad scenario ends with 2" [ "$code" = 2 ]
  check "$sim: a bad scenario is named on standard error" grep -q "^$sim: $tmp/bad.scn" "$tmp/err"
  "$bin/$sim" --scenario "$tmp/missing.scn" --max-seconds 1 >"$tmp/out" 2>"$tmp/err"
  code=$?
  check "$sim: a missing scenario ends with 2" [ "$code" = 2 ]
  check "$sim: a missing scenario is named with the reason" \
    grep -q "^$sim: cannot read scenario $tmp/missing.scn: No such file or directory$" "$tmp/err"

  # A run of a recording: one it does not hold, and --run without --replay.
  printf '0 # line /dev/pts/3\n10 H 41\n0 # line /dev/pts/4\n10 H 41\n' >"$tmp/two.log"
  "$bin/$sim" --replay "$tmp/two.log" --run 3 --max-seconds 1 >"$tmp/out" 2>"$tmp/err"
  code=$?
  check "$sim: --run past the recording's runs ends with 2, saying how many it holds" \
    bash -c '[ "$1" = 2 ] && grep -qx "$2: $3 holds 2 runs: there is no run 3 (wire-log runs lists them)" "$4"' \
    _ "$code" "$sim" "$tmp/two.log" "$tmp/err"
  "$bin/$sim" --run 2 --max-seconds 1 >"$tmp/out" 2>"$tmp/err"
  code=$?
  check "$sim: --run without --replay ends with 2" \
    bash -c '[ "$1" = 2 ] && grep -qx "$2: --run goes with --replay" "$3"' _ "$code" "$sim" "$tmp/err"

  # --log starts afresh: an old log's lines are gone.
  echo "123 # an older run" >"$tmp/wire.log"
  "$bin/$sim" --log "$tmp/wire.log" --max-seconds 1 >/dev/null 2>&1
  check "$sim: --log starts afresh" bash -c '! grep -q "an older run" "$1" && head -1 "$1" | grep -q "# line /dev/"' \
    _ "$tmp/wire.log"

  "$bin/$sim" --version >"$tmp/out" 2>"$tmp/err"
  code=$?
  check "$sim --version" bash -c '[ "$1" = 0 ] && grep -qx "$2 [0-9.]*" "$3" && ! [ -s "$4" ]' \
    _ "$code" "$sim" "$tmp/out" "$tmp/err"
done
exit $failed
