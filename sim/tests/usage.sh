#!/usr/bin/env bash
# Both simulators on the command line: --help shows the usage on standard
# output and ends with 0; a word no option takes shows it on standard error
# and ends with 2.
#
#   usage.sh BIN_DIR
set -uo pipefail
bin=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/sim-usage.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failed=0
expect() {
  local name=$1 code=$2 stream=$3
  shift 3
  "$@" >"$tmp/out" 2>"$tmp/err"
  local got=$?
  local shown=$tmp/out quiet=$tmp/err
  [ "$stream" = stderr ] && { shown=$tmp/err; quiet=$tmp/out; }
  if [ "$got" != "$code" ] || ! grep -q "^usage: ${1##*/} " "$shown" || ! grep -q -- '--replay FILE' "$shown" ||
    [ -s "$quiet" ]; then
    echo "FAIL $name: exit code $got (expected $code), the usage expected on $stream only"
    sed 's/^/    stdout: /' "$tmp/out"
    sed 's/^/    stderr: /' "$tmp/err"
    failed=1
  else
    echo "PASS $name"
  fi
}
for sim in talvix-sim fenmar-sim; do
  [ -x "$bin/$sim" ] || continue
  expect "$sim --help" 0 stdout "$bin/$sim" --help
  expect "$sim -h" 0 stdout "$bin/$sim" -h
  expect "$sim --bogus" 2 stderr "$bin/$sim" --bogus
done
exit $failed
