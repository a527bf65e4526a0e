#!/usr/bin/env bash
# A race read as a person does it: orvelle's window with a start argument,
# fenmar-sim as the clock on COM1, a mouse click on "Ler Prova". The program
# must end by itself with 0, leaving FEN4X.TXT byte for byte and no old FENLOG.TXT.
# Usage: xvfb_race_read.sh BIN-DIR
set -euo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/drive_window.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/scenario" <<'SCENARIO'
answer 15
answer 06
record "0001 PT-2026-0012345 10:15:32"
record "0002" 00 0D "X" D8
record "0003 last" 01
end
SCENARIO
mkdir -p "$work/drive_c/RACE1"
printf 'old\r\n' >"$work/drive_c/RACE1/FEN4X.TXT"
printf 'old\r\n' >"$work/drive_c/RACE1/FENLOG.TXT"
printf '0001 PT-2026-0012345 10:15:32\r\n0002\000\rX\330\r\n0003 last\001\r\n' >"$work/expected"

# 2 s to settle the line, the exchange, 6 s of "Ligação Terminada".
rc=0
"$here/drive_window.sh" --work "$work" --scenario "$work/scenario" --arg P1100RACE1 --press read --timeout 30 \
  "$bin" || rc=$?
dw_work=$work
dw_bin=$(cd "$bin" && pwd)
[ "$rc" = 0 ] || dw_fail "orvelle ended with $rc"
cmp "$work/expected" "$work/drive_c/RACE1/FEN4X.TXT" || dw_fail "FEN4X.TXT is not the records byte for byte"
[ ! -e "$work/drive_c/RACE1/FENLOG.TXT" ] || dw_fail "the old FENLOG.TXT is still there"
[ "$(dw_commands)" = 2 ] && [ "$(dw_acks)" = 4 ] ||
  dw_fail "expected 2 race-read commands and 4 ACKs, saw $(dw_commands) and $(dw_acks)"
echo "race read complete: 3 records in FEN4X.TXT, 2 commands and 4 ACKs on the line"
