# Sourced by the shell runners: an Xvfb on a display of its own, as
# testkit::OwnDisplay starts one for the C++ suites.
#
# The display number is drawn at random from a wide range, not the lowest
# free one: two servers started at once by tests side by side would both go
# for that one, and the X server's lock does not always keep one of them off,
# so that one server's socket is then removed under the other's clients.
# -noreset: an X server resets when its last client goes, and a program
# started just then (the next run of a case) is refused, or dropped once
# connected (SIGPIPE).
#
# xvfb_start WORK_DIR SCREEN: sets xvfb_pid and exports DISPLAY once the
# server takes connections; false (xvfb_pid empty) when none would start.
xvfb_start() {
  local dir=$1 screen=$2 try tick
  for try in 1 2 3 4 5 6 7 8 9 10; do
    rm -f "$dir/display"
    Xvfb ":$((1000 + (RANDOM * 32768 + RANDOM) % 30000))" -displayfd 3 -noreset -screen 0 "$screen" \
      -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    # Up: the number written. Ended: the number was taken (or no Xvfb).
    for ((tick = 0; tick < 400; tick++)); do
      [ -s "$dir/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null && break
      sleep 0.05
    done
    if [ -s "$dir/display" ]; then
      export DISPLAY=:$(head -n1 "$dir/display")
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  done
  xvfb_pid=
  return 1
}
