#!/usr/bin/env bash
# Runs a command on an Xvfb display of its own, which Xvfb picks itself
# (-displayfd) among the free ones: tests run side by side never meet on one
# display, as two picking a number at the same moment could.
#   with_display.sh COMMAND [ARGUMENT...]
set -uo pipefail
command -v Xvfb >/dev/null || { echo "Xvfb is missing (install xvfb)" >&2; exit 2; }
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' TERM INT
for _ in $(seq 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; exit 2; }
DISPLAY=:$(head -n1 "$dir/display") "$@"
