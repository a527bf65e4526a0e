#!/usr/bin/env bash
# The whole gate, as CI runs it: installs what is missing, checks the house
# style, builds the Windows programs (both architectures), the .deb packages
# (lintian must find no error or warning) and the tests with the sanitizers,
# then runs every test, each tier side by side: quick, pty, window, wine,
# package and fuzz (every fuzz input kept, replayed once; the timed fuzzing
# is scripts/fuzz.sh's), while a Release build with the tests is made. CI
# holds every build to no warning.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
werror=OFF; [ "${CI:-}" = true ] && werror=ON
export CLOCKS_WERROR=$werror
logs=build-test/gate-logs
mkdir -p "$logs"
# The three builds the tests need go side by side: each has steps that keep
# one core busy at most (configuring, linking, packing, lintian), which the
# others fill. The Wine tests' template prefix is made beside them, so that
# its 1.3 GB are not written beside tests that keep time. A Release build with the tests, as a packager who runs them
# makes it (the optimizer finds warnings a Debug build does not), goes beside
# them and the tests, niced, on the processor time they leave.
started=()
start() { # NAME COMMAND...: in the background, its output in $logs/NAME.log
  local name=$1; shift
  "$@" >"$logs/$name.log" 2>&1 &
  started+=("$name:$!")
}
start release-build bash -c 'cmake --preset release-tests >/dev/null && nice -n 19 cmake --build --preset release-tests -j"$(nproc)"'
start win-build bash scripts/build-win.sh
start deb-build bash scripts/build-debs.sh build-pkg
start wine-template bash -c 'source testkit/wine_prefix.sh && wine_prepare_template'
finished() { # NAME: waits for it; its log's end when it failed
  local entry
  for entry in "${started[@]}"; do
    [ "${entry%%:*}" = "$1" ] || continue
    wait "${entry##*:}" && return 0
    grep -E 'error|warning' "$logs/$1.log" | head -n 30
    tail -n 20 "$logs/$1.log"
    echo "$1 failed: $logs/$1.log" >&2
    return 1
  done
}
status=0
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$(nproc)"
finished win-build && finished deb-build && finished wine-template || exit 1
cat "$logs/deb-build.log"
bash scripts/check-tiers.sh build-test
# Most tests wait on the clocks' pauses, Wine and the displays, at a few per
# cent of a core each: more of them than cores run at once.
ctest --preset all || status=$?
finished release-build || status=1
exit "$status"
