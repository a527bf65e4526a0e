#!/usr/bin/env bash
# A Windows zip of scripts/build-win.sh (either architecture): the kordlink.exe,
# orvelle.exe and clock-ports.exe the Wine tests run, of the architecture the
# zip is named for, each with its version resource and icon, a README with the
# COM port notes and the port finder's use that names the build, its
# Portuguese twin LEIA-ME.txt (UTF-8 with a byte order mark), the licence
# and the integration guide with its examples (Linux and Windows) and the
# figures it links to, all with Windows line ends.
# Usage: win_zip_test.sh WIN-BUILD-DIR SOURCE-DIR
set -euo pipefail
win=$(realpath "$1") source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/common.sh"

zips=("$win"/packages/clock-drivers-*-win*.zip)
[ -f "${zips[0]}" ] || fail "no zip in $win/packages (scripts/build-win.sh makes it)"
((${#zips[@]} == 1)) || fail "more than one zip in $win/packages: ${zips[*]}"
(cd "$work" && cmake -E tar xf "${zips[0]}")
top=$(echo "$work"/clock-drivers-*-win*)
# The zip's name tells the user which Windows it is for: win32 holds PE32
# programs (any Windows), win64 PE32+ ones (64-bit Windows only).
case $top in
  *-win32) kind=PE32 build="32-bit (i686) build" build_pt="versão de 32 bits (i686)" ;;
  *-win64) kind=PE32+ build="64-bit (x86-64) build" build_pt="versão de 64 bits (x86-64)" ;;
  *) fail "the zip's folder $(basename "$top") names no architecture" ;;
esac
[ "$(cd "$top" && ls | LC_ALL=C sort | tr '\n' ' ')" = "LEIA-ME.txt LICENSE.txt README.txt clock-ports.exe examples integration.md kordlink.exe orvelle.exe performance.md " ] ||
  fail "the zip holds: $(cd "$top" && ls)"
version=$(sed -n 's/^project(clockdrivers VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
for exe in kordlink.exe orvelle.exe clock-ports.exe; do
  cmp "$top/$exe" "$win/bin/$exe" || fail "the zip's $exe is not the one the Wine tests run"
  grep -q "^$top/$exe: $kind, " <(python3 "$(dirname "$0")/win_imports.py" "$top/$exe") ||
    fail "$exe in $(basename "$top") is not $kind: $(python3 "$(dirname "$0")/win_imports.py" "$top/$exe")"
  resources=$(python3 "$(dirname "$0")/pe_resources.py" "$top/$exe")
  # What Explorer's Properties show, and the manifest: run as the caller,
  # written for Windows 7 to 11, long paths; orvelle at the system's DPI.
  expected=("type ICON" "type GROUP_ICON" "type VERSION" "type MANIFEST" "ProductName = clock drivers"
    "FileVersion = $version" "OriginalFilename = $exe" "ProductVersion = $version"
    "manifest level = asInvoker" "manifest supportedOS = 7" "manifest supportedOS = 10"
    "manifest longPathAware = true")
  [ "$exe" = orvelle.exe ] && expected+=("manifest dpiAware = true")
  for line in "${expected[@]}"; do
    grep -qxF "$line" <<<"$resources" || fail "$exe resources lack '$line': $resources"
  done
  for key in FileDescription LegalCopyright; do
    grep -q "^$key = ." <<<"$resources" || fail "$exe has no $key: $resources"
  done
done

# The examples for Linux and for Windows, no more and no fewer.
[ "$(cd "$top/examples" && ls | LC_ALL=C sort | tr '\n' ' ')" = "kordlink_call.c kordlink_call.py kordlink_call_win.c kordlink_call_win.py orvelle_call.c orvelle_call.py orvelle_call_win.c " ] ||
  fail "the zip's examples are: $(cd "$top/examples" && ls)"
for text in README.txt LEIA-ME.txt LICENSE.txt integration.md performance.md $(cd "$top" && echo examples/*); do
  lines=$(wc -l <"$top/$text")
  crlf=$(grep -c $'\r$' "$top/$text" || true)
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$text: $crlf of $lines lines end in CR LF"
done
python3 "$(dirname "$0")/markdown_links_test.py" --tree "$top" >"$work/links.log" ||
  { cat "$work/links.log"; fail "the guide's links lead out of the zip"; }
grep -q "COM Port Number" "$top/README.txt" || fail "README.txt lacks the COM port notes"
grep -q "clock-ports.exe --ask-talvix" "$top/README.txt" || fail "README.txt does not say how to find the clock's port"
grep -q "$build" "$top/README.txt" || fail "README.txt does not say it comes with the $build"
[ "$(head -c 3 "$top/LEIA-ME.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
  fail "LEIA-ME.txt does not begin with the UTF-8 byte order mark Notepad needs"
grep -q "clock-ports.exe --ask-talvix" "$top/LEIA-ME.txt" || fail "LEIA-ME.txt does not say how to find the clock's port"
grep -q "$build_pt" "$top/LEIA-ME.txt" || fail "LEIA-ME.txt does not say it comes with the $build_pt"
cmp <(tr -d '\r' <"$top/LICENSE.txt") "$source/LICENSE" || fail "LICENSE.txt is not the licence"
cmp <(tr -d '\r' <"$top/integration.md") "$source/docs/integration.md" || fail "integration.md is not the guide"
echo "$(basename "${zips[0]}") complete: $kind kordlink.exe, orvelle.exe and clock-ports.exe with version $version and icons, README.txt, LEIA-ME.txt, LICENSE.txt, integration.md, performance.md, examples/"
