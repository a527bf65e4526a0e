#!/usr/bin/env bash
# Runs kordlink.exe under Wine against talvix-sim: every recorded session of
# kordlink/tests/golden as the Linux tests run it, the same sessions through
# other COM names, the line's settings and the pauses, and clock-ports.exe on
# the same ports (kordlink_wine_tests, wine_sessions_test.cpp). This prepares
# what it runs in: a fresh Wine prefix whose registry leads COM1, COM2, COM3,
# COM7 and COM12 to links in one folder, and a virtual display for the runs in
# a console window.
#
#   run.sh BUILD_DIR WIN_BUILD_DIR [GTEST_OPTION...]
#
# BUILD_DIR: the native build (bin/kordlink_wine_tests, bin/talvix-sim);
# WIN_BUILD_DIR: the cross build (bin/kordlink.exe, bin/clock-ports.exe and the
# Windows helpers).
# KORDLINK_WINE_TIMEOUT: seconds before a run that hangs is stopped (120).
# KORDLINK_WINE_KEEP=1 keeps the prefix.
set -uo pipefail

if (($# < 2)); then
  echo "usage: $0 BUILD_DIR WIN_BUILD_DIR [GTEST_OPTION...]" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd) || exit 2
win_build_dir=$(cd "$2" && pwd) || exit 2
shift 2
runner=$build_dir/bin/kordlink_wine_tests
# Built before the tests start (a test never builds, beside tests that keep time).
for f in "$runner" "$build_dir/bin/talvix-sim"; do
  [ -x "$f" ] || { echo "missing $f: build it first (cmake --build $build_dir)" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is missing (install xvfb)" >&2; exit 2; }

source "$(dirname "$0")/../../../testkit/wine_prefix.sh"
source "$(dirname "$0")/../../../testkit/xvfb.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kordlink-wine.XXXXXX")
xvfb_pid=""
cleanup() {
  [ -n "${wineserver:-}" ] && wine_stop_server
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [ -n "${KORDLINK_WINE_KEEP:-}" ]; then echo "kept $tmp" >&2; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "setting up a Wine prefix in $tmp/prefix"
wine_setup "$tmp" && wine_map_port COM3 "$tmp/com3" && wine_map_port COM7 "$tmp/com7" &&
  wine_map_port COM12 "$tmp/com12" || exit 2
wine_stop_server
xvfb_start "$tmp" 800x600x24 || { echo "Xvfb did not start" >&2; exit 2; }
# Only the runs in a console window are given the display.
display=$DISPLAY
unset DISPLAY

WINE64=$wine64 KORDLINK_WIN_BIN=$win_build_dir/bin KORDLINK_WINE_PORTS=$tmp \
  KORDLINK_WINE_DISPLAY=$display "$runner" "$@"
