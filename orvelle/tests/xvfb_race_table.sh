#!/usr/bin/env bash
# The race-read scenarios of race_table/scenarios.txt on the real Qt
# program: fenmar-sim as the clock on COM1, "Ler Prova" clicked, SAIR
# clicked, the window closed or the program killed where the scenario says,
# a file-size limit where the disk is to fill, a second run where it says
# retry; then FEN4X.TXT, the files kept aside, the ACKs and race-read
# commands the clock received and the exit statuses as the table expects. The core and orvelle.exe under
# Wine run the same table.
# Usage: xvfb_race_table.sh BIN-DIR [SCENARIO...]   (BIN-DIR holds orvelle,
# fenmar-sim, race-table and close_window)
# ORVELLE_TABLE_SHARD=K/N: only every N-th scenario from the K-th on, so that
# the table can run in shards side by side, each on a display of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${ORVELLE_TABLE_DISPLAY:-}" ]; then
  # A display of our own.
  ORVELLE_TABLE_DISPLAY=1 exec "$(dirname "$0")/with_display.sh" \
    timeout 900 "$0" "$@"
fi
source "$here/drive_window.sh"
bin=$(cd "$1" && pwd)
shift
table=$here/race_table/scenarios.txt
root=$(mktemp -d)
trap 'dw_cleanup; [ -n "${ORVELLE_TABLE_KEEP:-}" ] || rm -rf "$root"' EXIT
trap 'exit 1' TERM INT

names=("$@")
((${#names[@]})) || mapfile -t names < <("$bin/race-table" "$table")
if [ -n "${ORVELLE_TABLE_SHARD:-}" ]; then
  shard_index=${ORVELLE_TABLE_SHARD%/*} shards=${ORVELLE_TABLE_SHARD#*/} all=("${names[@]}") names=()
  for i in "${!all[@]}"; do ((i % shards == shard_index - 1)) && names+=("${all[$i]}"); done
fi
acks_reach() { (($(dw_acks) >= $1)); }

# The contents of the files kept aside, one hex line each, sorted.
kept_contents() { for f in "$@"; do [ -e "$f" ] && od -An -v -tx1 "$f" | tr -d ' \n' && echo; done | sort; }

for name in "${names[@]}"; do
  dw_init "$bin" "$root/$name"
  read -r arg folder ends after acks status room retry retry_status commands < <("$bin/race-table" "$table" "$name" "$dw_work") ||
    dw_fail "$name: not in the table"
  mkdir -p "$dw_work/drive_c"
  race=$dw_work/drive_c/${arg:5}
  if [ "$folder" = present ]; then
    mkdir -p "$race"
    printf 'old\r\n' >"$race/FEN4X.TXT"
    printf 'old\r\n' >"$race/FENLOG.TXT"
  fi
  dw_start_sim "$dw_work/scenario"
  dw_start_orvelle "$arg"
  dw_press read
  # The limit comes once the line is open, the first record being 300 ms
  # away: it is meant for FEN4X.TXT, not for what the line's set-up writes.
  if [ "$room" != -1 ]; then
    prlimit --pid "$dw_orvelle_pid" --fsize="$room:$room" || dw_fail "$name: no file-size limit"
  fi
  if [ "$ends" != none ]; then
    for _ in $(seq 400); do acks_reach "$after" && break; sleep 0.05; done
    acks_reach "$after" || dw_fail "$name: the clock never had $after ACKs"
    case $ends in
      exit) dw_press exit ;;
      close) "$bin/close_window" "$dw_wid" || dw_fail "$name: could not close the window" ;;
      kill) dw_kill KILL ;;
    esac
  fi
  if [ "$ends" != kill ]; then
    dw_wait 120 || dw_fail "$name: orvelle still runs"
    [ "$dw_status" = "$status" ] || dw_fail "$name: exit status $dw_status, expected $status"
  fi
  if [ "$retry" = yes ]; then
    dw_start_orvelle "$arg"
    dw_press read
    dw_wait 120 || dw_fail "$name: orvelle still runs after the retry"
    [ "$dw_status" = "$retry_status" ] || dw_fail "$name: the retry's exit status $dw_status, expected $retry_status"
  fi
  sleep 0.2 # the clock takes in what was still on the line
  dw_stop_sim
  [ "$(dw_acks)" = "$acks" ] || dw_fail "$name: the clock had $(dw_acks) ACKs, expected $acks"
  [ "$(dw_commands)" = "$commands" ] ||
    dw_fail "$name: the clock had $(dw_commands) race-read commands, expected $commands"
  [ "$folder" = present ] || [ ! -e "$race" ] || dw_fail "$name: the race folder was made"
  if [ -e "$dw_work/FEN4X.TXT" ]; then
    cmp "$dw_work/FEN4X.TXT" "$race/FEN4X.TXT" || dw_fail "$name: FEN4X.TXT is not as expected"
  else
    [ ! -e "$race/FEN4X.TXT" ] || dw_fail "$name: a FEN4X.TXT was left"
  fi
  [ ! -e "$race/FENLOG.TXT" ] || dw_fail "$name: the old FENLOG.TXT is still there"
  [ "$(kept_contents "$race"/FEN4X-*.TXT)" = "$(kept_contents "$dw_work"/kept-*)" ] ||
    dw_fail "$name: the files kept aside are $(ls "$race" | tr '\n' ' ')"
  echo "PASS $name: status $dw_status, $(dw_commands) commands, $(dw_acks) ACKs, $(ls "$race" 2>/dev/null | grep -c '^FEN4X-') kept"
done
