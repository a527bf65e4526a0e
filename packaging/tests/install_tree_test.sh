#!/usr/bin/env bash
# cmake --install into a DESTDIR gives a tree that runs: the expected files
# are where a Debian system looks for them, and the installed kordlink talks
# to the installed talvix-sim.
# Usage: install_tree_test.sh BUILD-DIR SOURCE-DIR WITH-ORVELLE(0|1)
set -euo pipefail
build=$1 source=$2 with_orvelle=$3
work=$(mktemp -d)
sim_pid=
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
. "$(dirname "$0")/common.sh"

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
root=$work/root/usr

expected=(
  bin/kordlink bin/talvix-sim bin/fenmar-sim bin/clock-ports
  share/man/man1/kordlink.1.gz share/man/man1/talvix-sim.1.gz share/man/man1/fenmar-sim.1.gz
  share/man/man1/clock-ports.1.gz share/man/pt/man1/kordlink.1.gz share/doc/kordlink/tecnicos.md
  share/doc/kordlink/copyright share/doc/kordlink/changelog.gz share/doc/kordlink/README.md
  share/doc/kordlink/integration.md share/doc/kordlink/examples/kordlink_call.py
  share/doc/kordlink/examples/orvelle_call.py share/doc/clock-simulators/fenmar/README.md
  share/doc/kordlink/examples/kordlink_call.c
  share/doc/clock-simulators/copyright share/doc/clock-simulators/changelog.gz
  share/doc/clock-simulators/README.md share/doc/clock-simulators/scenarios/talvix/antenna.scn
  share/doc/clock-simulators/scenarios/fenmar/refuse-once.scn share/doc/kordlink/technicians.md
  share/locale/pt/LC_MESSAGES/kordlink.mo share/locale/pt/LC_MESSAGES/clock-simulators.mo
)
if [ "$with_orvelle" = 1 ]; then
  expected+=(
    bin/orvelle share/man/man1/orvelle.1.gz
    share/applications/orvelle.desktop share/icons/hicolor/scalable/apps/orvelle.svg
    share/doc/orvelle/copyright share/doc/orvelle/changelog.gz share/doc/orvelle/README.md
    share/doc/orvelle/integration.md share/doc/orvelle/examples/orvelle_call.py
    share/locale/pt/LC_MESSAGES/orvelle.mo
  )
fi
for file in "${expected[@]}"; do
  [ -f "$root/$file" ] || fail "not installed: /usr/$file"
done
for program in kordlink talvix-sim fenmar-sim; do
  [ -x "$root/bin/$program" ] || fail "/usr/bin/$program is not executable"
done
grep -q "Permission is hereby granted" "$root/share/doc/kordlink/copyright" || fail "copyright lacks the licence"
check_man_pages "$root/share/man/man1"
check_man_pages "$root/share/man/pt/man1"
# The documents as installed: every link leads to a file of the same package.
docs=("$root"/share/doc/*/)
python3 "$(dirname "$0")/markdown_links_test.py" --tree "${docs[@]}" >"$work/links.log" ||
  { cat "$work/links.log"; fail "installed documents have broken links"; }

start_talvix_sim "$root/bin"
check_kordlink_against_sim "$root/bin" "$source/kordlink/tests/golden"
echo "installed tree complete; installed kordlink ran GF and SR against the installed talvix-sim"
