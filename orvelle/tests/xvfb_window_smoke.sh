#!/usr/bin/env bash
# orvelle on a virtual X display: its window comes up with its title, a
# picture of it is taken, and a click on SAIR ends the program with 9 (no
# race read: FEN4X.TXT is not this run's).
# Usage: xvfb_window_smoke.sh BIN-DIR SCREENSHOT.png
set -euo pipefail
bin=$1 shot=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rc=0
"$here/drive_window.sh" --work "$work" --no-sim --arg P1100XXXXX --shot "$shot" --press exit --timeout 10 \
  "$bin" || rc=$?
[ "$rc" = 9 ] || { echo "orvelle ended with $rc after SAIR"; exit 1; }
# Width and height from the PNG header.
size=$(od -An -tu1 -j16 -N8 "$shot" | awk '{print $3*256+$4 "x" $7*256+$8}')
[ "$size" = 377x155 ] || { echo "the picture is $size, not the 377x155 window"; exit 1; }
echo "window shown, pictured in $shot, ended by SAIR"
