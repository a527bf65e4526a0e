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
bash scripts/build-win.sh >/dev/null
bash scripts/build-debs.sh build-pkg
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$(nproc)"
bash scripts/check-tiers.sh build-test
# A Release build with the tests, as a packager who runs them makes it (the
# optimizer finds warnings a Debug build does not): built while the tests run,
# niced, on the processor time they leave.
(cmake --preset release-tests >/dev/null && nice -n 19 cmake --build --preset release-tests -j"$(nproc)") \
  >build-test/release-build.log 2>&1 &
release=$!
# Most tests wait on the clocks' pauses, Wine and the displays, at a few per
# cent of a core each: more of them than cores run at once.
status=0
ctest --preset all || status=$?
if ! wait "$release"; then
  grep -E 'error|warning' build-test/release-build.log | head -n 30
  echo "the Release build with the tests failed: build-test/release-build.log" >&2
  status=1
fi
exit "$status"
