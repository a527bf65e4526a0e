#!/usr/bin/env bash
# Cross-builds kordlink.exe, orvelle.exe and clock-ports.exe for Windows
# (static, no runtime DLLs) and packs each architecture's programs with the
# Windows README (README.txt, LEIA-ME.txt in Portuguese), the licence and the
# integration guide:
#   win64  x86-64, build-win/bin,   build-win/packages/clock-drivers-1.0-win64.zip
#   win32  i686,   build-win32/bin, build-win32/packages/clock-drivers-1.0-win32.zip
# Usage: build-win.sh [win64|win32...]   (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
arches=("$@")
((${#arches[@]})) || arches=(win64 win32)

build() {
  local build_dir=$1 preset=$2
  cmake --preset "$preset" >/dev/null
  local targets=(kordlink orvelle_win clock-ports) help
  # The helpers of the Wine tests, when the tests folder is part of the build.
  help=$(cmake --build "$build_dir" --target help)
  [[ $help == *press_escape* ]] && targets+=(press_escape console_run caller line_settings_test pause_test)
  [[ $help == *inspect_window* ]] && targets+=(inspect_window win_parts_test)
  [[ $help == *kordlink_call_win* ]] && targets+=(kordlink_call_win orvelle_call_win)
  cmake --build "$build_dir" --target "${targets[@]}" -j"${JOBS:-2}"
  # Only the DLLs of Windows 7 and later, and no function newer than Windows 7.
  python3 packaging/tests/win_imports.py "$build_dir/bin/kordlink.exe" "$build_dir/bin/orvelle.exe" \
    "$build_dir/bin/clock-ports.exe"
  # The zip for Windows users: the three programs, README.txt, LEIA-ME.txt, LICENSE.txt,
  # integration.md.
  rm -f "$build_dir"/packages/*.zip
  (cd "$build_dir" && cpack -G ZIP >/dev/null)
  echo "$build_dir/bin/kordlink.exe"
  echo "$build_dir/bin/orvelle.exe"
  echo "$build_dir/bin/clock-ports.exe"
  ls "$build_dir"/packages/*.zip
}

for arch in "${arches[@]}"; do
  case $arch in
    win64) build build-win win64 ;;
    win32) build build-win32 win32 ;;
    *) echo "usage: $0 [win64|win32...]" >&2; exit 2 ;;
  esac
done
