#!/usr/bin/env bash
# The catalogue of the programs' messages: po/clock-drivers.pot made afresh
# from the marked messages of the sources, and po/pt.po merged with it (a new
# message comes in untranslated, a changed one fuzzy: translate both).
# Usage: po/update.sh            (from anywhere; then edit po/pt.po)
#        po/update.sh --check    (changes nothing: fails when a marked message
#                                 lacks its translation, or the .pot is stale)
set -euo pipefail
po=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$po")
# Where messages for people are marked; orvelle's window texts are Portuguese
# already and never pass through the catalogue.
sources() {
  cd "$root"
  find i18n kordlink serial ports sim wirelog orvelle \
    -path '*/tests' -prune -o -name '*.[ch]pp' -print | LC_ALL=C sort
}
extract() {
  (cd "$root" && xgettext --from-code=UTF-8 --keyword= --keyword=tr:1 --keyword=marked:1 \
    --flag=tr:1:c-format --flag=marked:1:c-format --add-comments=Translators: --no-wrap --sort-by-file \
    --package-name=clock-drivers --msgid-bugs-address=clockdrivers@example.org \
    -o "$1" $(sources))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
extract "$work/extracted.pot"
if [ "${1:-}" != --check ]; then
  cp "$work/extracted.pot" "$po/clock-drivers.pot"
  msgmerge --quiet --update --backup=none --no-wrap --no-fuzzy-matching "$po/pt.po" "$po/clock-drivers.pot"
  exit 0
fi
status=0
# Every marked message present in pt.po, translated and not fuzzy (msgcmp
# takes neither an empty nor a fuzzy translation).
msgcmp "$po/pt.po" "$work/extracted.pot" || { echo "po/pt.po lacks translations: run po/update.sh and translate"; status=1; }
msgfmt --check --statistics -o /dev/null "$po/pt.po" 2>"$work/stats" || { cat "$work/stats"; status=1; }
grep -q 'fuzzy\|untranslated' "$work/stats" && { echo "po/pt.po: $(cat "$work/stats")"; status=1; }
# The template the translators take is the sources' own.
ids() { msgcat --no-location --no-wrap --sort-output "$1" | grep '^msgid'; }
diff <(ids "$po/clock-drivers.pot") <(ids "$work/extracted.pot") >"$work/diff" ||
  { echo "po/clock-drivers.pot is stale (run po/update.sh):"; cat "$work/diff"; status=1; }
[ $status -eq 0 ] && echo "po/pt.po: $(($(grep -c "^msgid" "$work/extracted.pot") - 1)) marked messages, each translated"
exit $status
