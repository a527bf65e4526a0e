#!/usr/bin/env bash
# The Windows zip of scripts/build-win.sh: the kordlink.exe and orvelle.exe the
# Wine tests run, each with its version resource and icon, a README with the COM port notes, the
# licence and the integration guide, all with Windows line ends.
# Usage: win_zip_test.sh WIN-BUILD-DIR SOURCE-DIR
set -euo pipefail
win=$(realpath "$1") source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/common.sh"

zips=("$win"/packages/clock-drivers-*-win64.zip)
[ -f "${zips[0]}" ] || fail "no zip in $win/packages (scripts/build-win.sh makes it)"
(cd "$work" && cmake -E tar xf "${zips[0]}")
top=$(echo "$work"/clock-drivers-*-win64)
[ "$(cd "$top" && ls | LC_ALL=C sort | tr '\n' ' ')" = "LICENSE.txt README.txt integration.md kordlink.exe orvelle.exe " ] ||
  fail "the zip holds: $(cd "$top" && ls)"
version=$(sed -n 's/^project(clockdrivers VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
for exe in kordlink.exe orvelle.exe; do
  cmp "$top/$exe" "$win/bin/$exe" || fail "the zip's $exe is not the one the Wine tests run"
  resources=$(python3 "$(dirname "$0")/pe_resources.py" "$top/$exe")
  for line in "type ICON" "type GROUP_ICON" "type VERSION" "FileVersion = $version" \
    "OriginalFilename = $exe" "ProductVersion = $version"; do
    grep -qxF "$line" <<<"$resources" || fail "$exe resources lack '$line': $resources"
  done
done

for text in README.txt LICENSE.txt integration.md; do
  lines=$(wc -l <"$top/$text")
  crlf=$(grep -c $'\r$' "$top/$text" || true)
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$text: $crlf of $lines lines end in CR LF"
done
grep -q "COM Port Number" "$top/README.txt" || fail "README.txt lacks the COM port notes"
cmp <(tr -d '\r' <"$top/LICENSE.txt") "$source/LICENSE" || fail "LICENSE.txt is not the licence"
cmp <(tr -d '\r' <"$top/integration.md") "$source/docs/integration.md" || fail "integration.md is not the guide"
echo "zip complete: kordlink.exe and orvelle.exe with version $version and icons, README.txt, LICENSE.txt, integration.md"
