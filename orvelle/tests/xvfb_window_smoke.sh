#!/usr/bin/env bash
# orvelle on a virtual X display: its window comes up with its title, a
# picture of it is taken, and a click on SAIR ends the program.
# Usage: xvfb_window_smoke.sh BIN-DIR SCREENSHOT.png
set -euo pipefail
bin=$1 shot=$2
export BIN=$bin SHOT=$shot
timeout 60 xvfb-run -a -s "-screen 0 640x480x24" bash -euo pipefail -c '
  QT_QPA_PLATFORM=xcb "$BIN/orvelle" P1100XXXXX &
  pid=$!
  trap '"'"'kill "$pid" 2>/dev/null || true'"'"' EXIT
  wid=$(timeout 20 xdotool search --sync --name "^Sistema RVL - Driver para Fenmar$" | head -1)
  sleep 1
  QT_QPA_PLATFORM=xcb "$BIN/grab_window" "$wid" "$SHOT"
  # SAIR sits at 144,128 and is 80 by 25 pixels.
  for _ in 1 2 3 4 5; do
    xdotool mousemove --window "$wid" 184 140 click 1 2>/dev/null || true
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break 2; sleep 0.1; done
  done
  if kill -0 "$pid" 2>/dev/null; then echo "SAIR did not end the program"; kill "$pid"; exit 1; fi
  wait "$pid"
'
# Width and height from the PNG header.
size=$(od -An -tu1 -j16 -N8 "$shot" | awk '{print $3*256+$4 "x" $7*256+$8}')
[ "$size" = 377x155 ] || { echo "the picture is $size, not the 377x155 window"; exit 1; }
echo "window shown, pictured in $shot, ended by SAIR"
