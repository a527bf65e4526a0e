#!/usr/bin/env bash
# Builds the Debian packages kordlink, orvelle and clock-simulators from a
# hardened Release build into BUILD-DIR/packages (default build-pkg) and
# checks each with lintian: an error or a warning fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-pkg}
cmake --preset packages -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j"${JOBS:-2}" --target kordlink orvelle talvix-sim fenmar-sim wire-log clock-ports
rm -f "$build_dir"/packages/*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
debs=("$build_dir"/packages/*.deb)
status=0
findings=$(lintian --fail-on error,warning --display-info "${debs[@]}" 2>&1) || status=$?
# CI runs lintian as root; that remark is about the run, not the packages.
grep -v '^running with root privileges' <<<"$findings" || true
[ "$status" = 0 ] || { echo "lintian found errors or warnings" >&2; exit 1; }
printf '%s\n' "${debs[@]}"
