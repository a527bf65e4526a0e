#!/usr/bin/env bash
# Runs orvelle.exe under Wine against fenmar-sim, case by case (and beside
# kordlink.exe against talvix-sim on one port): the cases are
# wine_cases.cpp (orvelle_wine_cases of the native build); this sets up what
# they run in: a fresh Wine prefix with COM1, COM9 and COM12 mapped to links
# in a work folder ($tmp/com1 ...), and an Xvfb display.
#
#   run.sh BUILD_DIR WIN_BUILD_DIR [CASE...] [--gtest_...]
#
# BUILD_DIR is the native build (bin/orvelle_wine_cases, the simulators),
# WIN_BUILD_DIR the cross build
# (bin/orvelle.exe, bin/kordlink.exe, bin/inspect_window.exe,
# bin/win_parts_test.exe). A CASE is e.g. window, or table_NAME for a
# scenario of orvelle/tests/race_table/scenarios.txt. ORVELLE_WINE_KEEP=1
# keeps the work folder; ORVELLE_WINE_TIMEOUT (seconds, 120) stops a run of orvelle.exe that
# hangs; ORVELLE_EXIT_TIMES names a file for the times SAIR takes.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
(($# >= 2)) || { echo "usage: $0 BUILD_DIR WIN_BUILD_DIR [CASE...]" >&2; exit 2; }
build_dir=$(cd "$1" && pwd) || exit 2
win=$(cd "$2" && pwd)/bin || exit 2
shift 2
cases=$build_dir/bin/orvelle_wine_cases
# Built before the tests start (a test never builds, beside tests that keep
# time): the native build's programs, and the cross build's.
for f in "$cases" "$build_dir/bin/fenmar-sim" "$build_dir/bin/talvix-sim" "$win/orvelle.exe" "$win/kordlink.exe" \
  "$win/inspect_window.exe" "$win/win_parts_test.exe"; do
  [ -f "$f" ] || { echo "missing $f" >&2; exit 2; }
done
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "needs Xvfb and xdotool" >&2; exit 2; }

source "$here/../../../testkit/wine_prefix.sh"
source "$here/../../../testkit/xvfb.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvelle-wine.XXXXXX")
xvfb_pid=
cleanup() {
  [ -n "${wineserver:-}" ] && wine_stop_server
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [ -n "${ORVELLE_WINE_KEEP:-}" ]; then echo "kept $tmp" >&2; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "setting up a Wine prefix in $tmp/prefix"
wine_setup "$tmp" || exit 2
# The start argument's digit and ORVELLE_COM1 choose these ports.
wine_map_port COM9 "$tmp/com9" && wine_map_port COM12 "$tmp/com12" || exit 2
wine_stop_server
xvfb_start "$tmp" 800x600x24 || { echo "Xvfb did not start" >&2; exit 2; }
export WINE64=$wine64

# Not exec'd: the display, Wine's server and the folder go when it ends, however it ends.
"$cases" --work "$tmp" --exe "$win/orvelle.exe" --inspect "$win/inspect_window.exe" \
  --parts "$win/win_parts_test.exe" "$@"
