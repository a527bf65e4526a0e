#!/usr/bin/env bash
# Each .deb holds its own programs and nothing of the others', declares what
# Debian needs to place it, and runs once extracted: kordlink against the
# extracted talvix-sim, orvelle (on a virtual display) against fenmar-sim.
# Usage: deb_test.sh PACKAGES-DIR SOURCE-DIR DRIVE-WINDOW
# (DRIVE-WINDOW: the test build's window driver, which no package holds)
set -euo pipefail
debs=$1 source=$2 drive_window=$3
work=$(mktemp -d)
sim_pid=
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
. "$(dirname "$0")/common.sh"

# package | section | its programs | a library its Depends must name
packages=(
  "kordlink|comm|kordlink|libc6"
  "orvelle|comm|orvelle|libqt6widgets6"
  "clock-simulators|devel|talvix-sim fenmar-sim wire-log clock-ports|libc6"
)
all_programs="kordlink orvelle talvix-sim fenmar-sim wire-log clock-ports"
for row in "${packages[@]}"; do
  IFS='|' read -r package section programs library <<<"$row"
  deb=$(echo "$debs/${package}"_*.deb)
  [ -f "$deb" ] || fail "no package $package in $debs"
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$deb is not named $package"
  [ "$(dpkg-deb -f "$deb" Section)" = "$section" ] || fail "$package is not in section $section"
  dpkg-deb -f "$deb" Depends | grep -q "\b$library\b" || fail "$package does not depend on $library"
  # The line is the serial layer's: no toolkit's serial library comes along.
  dpkg-deb -f "$deb" Depends | grep -q "serialport" && fail "$package depends on a serial port library"
  [ -n "$(dpkg-deb -f "$deb" Description | sed -n 2p)" ] || fail "$package has no long description"
  contents=$(dpkg-deb -c "$deb")
  grep -q "\./usr/share/doc/$package/copyright$" <<<"$contents" || fail "$package has no copyright file"
  grep -q "\./usr/share/locale/pt/LC_MESSAGES/$package\.mo$" <<<"$contents" ||
    fail "$package lacks its messages in Portuguese"
  for program in $all_programs; do
    ours=no; [[ " $programs " == *" $program "* ]] && ours=yes
    has=no; grep -q "\./usr/bin/$program$" <<<"$contents" && has=yes
    [ "$has" = "$ours" ] || fail "$package: /usr/bin/$program present: $has, expected: $ours"
    if [ "$ours" = yes ]; then
      for man in man1 pt/man1; do
        grep -q "\./usr/share/man/$man/$program.1.gz$" <<<"$contents" || fail "$package lacks $man/$program.1.gz"
      done
    fi
  done
  dpkg-deb -x "$deb" "$work/root"
done

bin=$work/root/usr/bin
check_man_pages "$work/root/usr/share/man/man1"
check_man_pages "$work/root/usr/share/man/pt/man1"
# Where a club's machine looks for the Portuguese pages (read whole first:
# grep -q leaving early would cut man's pipe).
page=$(MANPATH=$work/root/usr/share/man LC_ALL=C.UTF-8 man -L pt kordlink 2>&1)
grep -q '^ESTADO DE SAÍDA$' <<<"$page" || fail "man -L pt kordlink does not show the Portuguese page of the package"
docs=("$work"/root/usr/share/doc/*/)
python3 "$(dirname "$0")/markdown_links_test.py" --tree "${docs[@]}" >"$work/links.log" ||
  { cat "$work/links.log"; fail "the packages' documents have broken links"; }
# An extracted program finds its package's catalogue as an installed one does.
said=$(LC_ALL= LANGUAGE= LANG=pt_PT.UTF-8 KORDLINK_COM1="$work/no-port" "$bin/kordlink" 1 GS "$work/pt.txt" 2>&1) &&
  fail "kordlink opened a port that is not there"
[[ $said == "kordlink: não foi possível abrir COM1 ($work/no-port): "* ]] ||
  fail "the extracted kordlink does not speak Portuguese (is pt_PT.UTF-8 generated?): $said"
start_talvix_sim "$bin"
check_kordlink_against_sim "$bin" "$source/kordlink/tests/golden"
"$bin/clock-ports" --ask-talvix "$work/com1" | grep -q 'a Talvix clock answered "O": ready' ||
  fail "the extracted clock-ports did not find the extracted talvix-sim"
contents=$(dpkg-deb -c "$(echo "$debs"/clock-simulators_*.deb)")
for file in README.md scenarios/talvix/antenna.scn scenarios/fenmar/refuse-once.scn; do
  grep -q "\./usr/share/doc/clock-simulators/$file$" <<<"$contents" || fail "clock-simulators lacks $file"
done
kill "$sim_pid"; sim_pid=

# The extracted orvelle reads a race as a person does, "Ler Prova" clicked on
# a virtual display, against the extracted fenmar-sim: it must end by itself
# with 0, leaving FEN4X.TXT byte for byte, the old one kept aside and no old
# FENLOG.TXT, and write on standard error only where the old records went:
# not even Qt's own remarks, which the missing XDG_RUNTIME_DIR of a bare
# session brings out.
read_work=$(mkdir -p "$work/read" && cd "$work/read" && pwd -P)
race=$read_work/drive_c/RACE1
mkdir -p "$race"
printf 'old\r\n' >"$race/FEN4X.TXT"
printf 'old\r\n' >"$race/FENLOG.TXT"
# 2 s to settle the line, the exchange, 6 s of "Ligação Terminada".
rc=0
env -u XDG_RUNTIME_DIR "$drive_window" --work "$read_work" --scenario "$source/orvelle/tests/race/scenario" \
  --arg P1100RACE1 --press read --timeout 30 "$bin" || rc=$?
[ "$rc" = 0 ] || fail "the extracted orvelle ended with $rc"
cmp "$source/orvelle/tests/race/FEN4X.TXT" "$race/FEN4X.TXT" || fail "FEN4X.TXT is not the records byte for byte"
[ ! -e "$race/FENLOG.TXT" ] || fail "the old FENLOG.TXT is still there"
kept=$(cd "$race" && ls FEN4X-*.TXT)
[ "$(cat "$race/$kept")" = $'old\r' ] || fail "the old FEN4X.TXT is not kept aside: $(ls "$race")"
[ "$(cat "$read_work/orvelle.err")" = "orvelle: the records of the earlier read in $race/FEN4X.TXT are kept in $race/$kept" ] ||
  fail "a good read wrote on standard error: $(cat "$read_work/orvelle.err")"
# Counted by the extracted wire-log, the command as the tests' one copy writes it.
command=$(sed -n 's/.*raceReadCommandHex = "\([0-9A-F ]*\)".*/\1/p' "$source/orvelle/tests/race_read_command.hpp")
[ -n "$command" ] || fail "no race-read command in race_read_command.hpp"
# shellcheck disable=SC2086 # one word per byte
commands=$("$bin/wire-log" count H $command "$read_work/sim.log")
acks=$("$bin/wire-log" count H 06 "$read_work/sim.log")
[ "$commands" = 2 ] && [ "$acks" = 4 ] || fail "expected 2 race-read commands and 4 ACKs, saw $commands and $acks"
echo "race read complete: 3 records in FEN4X.TXT, 2 commands and 4 ACKs on the line"
echo "every package extracted; its programs ran against the extracted simulators"
