#!/usr/bin/env bash
# A race read as a person does it: orvelle's window with a start argument,
# fenmar-sim as the clock on COM1, a mouse click on "Ler Prova". The program
# must end by itself with 0, leaving FEN4X.TXT byte for byte, the old one kept
# aside and no old FENLOG.TXT, and write on standard error only where the old
# records went: not even Qt's own remarks, which the missing XDG_RUNTIME_DIR
# of a bare session brings out.
# Usage: xvfb_race_read.sh BIN-DIR
set -euo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/drive_window.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/drive_c/RACE1"
printf 'old\r\n' >"$work/drive_c/RACE1/FEN4X.TXT"
printf 'old\r\n' >"$work/drive_c/RACE1/FENLOG.TXT"

# 2 s to settle the line, the exchange, 6 s of "Ligação Terminada".
rc=0
env -u XDG_RUNTIME_DIR "$here/drive_window.sh" --work "$work" --scenario "$here/race/scenario" --arg P1100RACE1 --press read --timeout 30 \
  "$bin" || rc=$?
dw_work=$work
dw_bin=$(cd "$bin" && pwd)
[ "$rc" = 0 ] || dw_fail "orvelle ended with $rc"
cmp "$here/race/FEN4X.TXT" "$work/drive_c/RACE1/FEN4X.TXT" || dw_fail "FEN4X.TXT is not the records byte for byte"
[ ! -e "$work/drive_c/RACE1/FENLOG.TXT" ] || dw_fail "the old FENLOG.TXT is still there"
race=$work/drive_c/RACE1
kept=$(cd "$race" && ls FEN4X-*.TXT)
[ "$(cat "$race/$kept")" = $'old\r' ] || dw_fail "the old FEN4X.TXT is not kept aside: $(ls "$race")"
[ "$(cat "$work/orvelle.err")" = "orvelle: the records of the earlier read in $race/FEN4X.TXT are kept in $race/$kept" ] ||
  dw_fail "a good read wrote on standard error: $(cat "$work/orvelle.err")"
[ "$(dw_commands)" = 2 ] && [ "$(dw_acks)" = 4 ] ||
  dw_fail "expected 2 race-read commands and 4 ACKs, saw $(dw_commands) and $(dw_acks)"
echo "race read complete: 3 records in FEN4X.TXT, 2 commands and 4 ACKs on the line"
