#!/usr/bin/env bash
# Figures of orvelle against fenmar-sim on a virtual X display: CPU while a
# race read waits, peak resident memory, and time from start to a shown
# window. Builds nothing itself; about a minute.
# Usage: bench/orvelle_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ -z "${ORVELLE_BENCH_DISPLAY:-}" ]; then
  bin=$(cd "$build/bin" 2>/dev/null && pwd) || bin=
  if [ -z "$bin" ] || [ ! -x "$bin/orvelle" ] || [ ! -x "$bin/fenmar-sim" ]; then
    echo "orvelle_bench: build first: cmake --build $build --target orvelle fenmar-sim" >&2
    exit 1
  fi
  for tool in xvfb-run xdotool /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "orvelle_bench: $tool is missing" >&2; exit 1; }
  done
  ORVELLE_BENCH_DISPLAY=1 BIN=$bin exec xvfb-run -a -n $((200 + RANDOM % 600)) -s "-screen 0 640x480x24" \
    timeout 150 "$0" "$@"
fi

source orvelle/tests/drive_window.sh
dw_init "$BIN" "$(mktemp -d)"
trap 'dw_cleanup; rm -rf "$dw_work"' EXIT
trap 'exit 1' TERM INT
export QT_QPA_PLATFORM=xcb

now_ns() { date +%s%N; }
# CPU time of every thread of a process, in nanoseconds (scheduler accounting).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d", s}'; }
pct() { awk -v c="$1" -v w="$2" 'BEGIN {printf "%.3f %% (%.1f ms CPU in %.0f ms)", 100 * c / w, c / 1e6, w / 1e6}'; }
wait_for() { # COUNTER SECONDS: until the counter is above 0
  for _ in $(seq $(($2 * 50))); do [ "$($1)" -gt 0 ] && return; sleep 0.02; done
  echo "orvelle_bench: $1 stayed 0" >&2; exit 1
}

start_sim() { # SCENARIO-TEXT
  printf '%s\n' "$1" >"$dw_work/scenario"
  dw_start_sim "$dw_work/scenario"
}
# start_orvelle ARG: under /usr/bin/time, the window shown, "Ler Prova" clicked
# until the command reaches the clock.
# The figures are time.out's last line: a run that fails has a line before them.
dw_wrap=(/usr/bin/time -f "%M %e %U %S" -o "$dw_work/time.out")
start_orvelle() {
  dw_start_orvelle "$1"
  dw_press read
}
wait_orvelle() { dw_wait 30 || dw_kill; }

echo "== orvelle: CPU while a race read waits (target <= 1 % of the wait)"
records=10
scenario="answer 06"
for i in $(seq $records); do scenario+=$'\n'"record \"$(printf '%04d' "$i") PT-2026-00$i 10:15:32\""; done
start_sim "$scenario"$'\n'end
start_orvelle P1500RACE1
# From the command to the end mark: the answer wait and 10 record waits of 500 ms.
c0=$(cpu_ns "$dw_orvelle_pid") t0=$(now_ns)
wait_for dw_end_marks 30
c1=$(cpu_ns "$dw_orvelle_pid") t1=$(now_ns)
# Then 6 s of "Ligação Terminada", the program doing nothing but wait.
sleep 1
c2=$(cpu_ns "$dw_orvelle_pid") t2=$(now_ns)
sleep 4
c3=$(cpu_ns "$dw_orvelle_pid") t3=$(now_ns)
wait_orvelle
dw_stop_sim
echo "command: fenmar-sim with $records records; orvelle P1500RACE1 (readDelay 500 ms); CPU from /proc/PID/task/*/schedstat"
echo "  record waits (command to end mark): $(pct $((c1 - c0)) $((t1 - t0)))"
# Each record: its 500 ms pause, the 25 ms the line must then stay quiet, the
# ACK's way out and back.
echo "  per record ((command to end mark - 200 ms answer wait) / $records): $(awk -v w=$((t1 - t0)) -v n=$records 'BEGIN {printf "%.1f ms", (w / 1e6 - 200) / n}')"
echo "  'Ligação Terminada' pause:          $(pct $((c3 - c2)) $((t3 - t2)))"
read -r rss wall user sys < <(tail -n1 "$dw_work/time.out")
echo "  whole run, /usr/bin/time -f '%M %e %U %S': ${user}+${sys} s CPU in ${wall} s, peak RSS $((rss / 1024)) MB"
peak_rss=$rss

echo "== orvelle: CPU while the clock is silent mid-read (target <= 0.3 % in every run)"
echo "command: fenmar-sim 'answer 06 / record / silent'; orvelle P1100RACE1; 4 s of the silence; 3 runs"
for run in 1 2 3; do
  start_sim $'answer 06\nrecord "0001"\nsilent'
  start_orvelle P1100RACE1
  wait_for dw_acks 10
  sleep 0.5
  c0=$(cpu_ns "$dw_orvelle_pid") t0=$(now_ns)
  sleep 4
  c1=$(cpu_ns "$dw_orvelle_pid") t1=$(now_ns)
  wait_orvelle
  dw_stop_sim
  echo "  silent clock, run $run: $(pct $((c1 - c0)) $((t1 - t0)))"
  read -r rss _ < <(tail -n1 "$dw_work/time.out")
  [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
done

echo "== orvelle: CPU after the line hangs up (the 2 s failure message, then the end)"
start_sim $'answer 06\nrecord "0001"\nhangup'
start_orvelle P1100RACE1
for _ in $(seq 250); do [ -L "$dw_work/com1" ] || break; sleep 0.02; done
c0=$(cpu_ns "$dw_orvelle_pid") t0=$(now_ns)
sleep 1.5
c1=$(cpu_ns "$dw_orvelle_pid") t1=$(now_ns)
wait_orvelle
dw_stop_sim
echo "command: fenmar-sim 'answer 06 / record / hangup'; orvelle P1100RACE1; 1.5 s after fenmar-sim closed the terminal"
echo "  hung-up line: $(pct $((c1 - c0)) $((t1 - t0)))"
read -r rss _ < <(tail -n1 "$dw_work/time.out")
[ "$rss" -gt "$peak_rss" ] && peak_rss=$rss

echo "== orvelle: peak resident memory (target <= 60 MB)"
echo "command: /usr/bin/time -f %M over the three runs above"
echo "  peak RSS: $((peak_rss / 1024)) MB ($peak_rss kB)"

echo "== orvelle: time from start to a shown window (target <= 0.5 s)"
echo "command: start orvelle P1100XXXXX, poll 'xdotool search --onlyvisible --name' until the window is mapped; 5 runs"
times=()
for run in 1 2 3 4 5; do
  s=$(now_ns)
  "$BIN/orvelle" P1100XXXXX &
  orv_pid=$!
  shown=
  for _ in $(seq 2000); do
    if xdotool search --onlyvisible --name "$dw_title" >/dev/null 2>&1; then shown=$(now_ns); break; fi
  done
  [ -n "$shown" ] || { echo "orvelle_bench: no window" >&2; exit 1; }
  times+=("$(((shown - s) / 1000000))")
  kill "$orv_pid"; wait "$orv_pid" 2>/dev/null || true; orv_pid=
  for _ in $(seq 100); do xdotool search --name "$dw_title" >/dev/null 2>&1 || break; sleep 0.02; done
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n | tr '\n' ' ')
echo "  start to shown window, ms: ${times[*]} (sorted: $sorted; median $(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p) ms)"
