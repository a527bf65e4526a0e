#!/usr/bin/env bash
# Cross-builds kordlink.exe and orvelle.exe for 64-bit Windows into build-win/bin
# (static, no runtime DLLs) and packs both with the Windows README, the licence
# and the integration guide into build-win/packages/clock-drivers-1.0-win64.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-win}
cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DCLOCKS_BUILD_TESTS=OFF -DCLOCKS_BUILD_ORVELLE=OFF >/dev/null
targets=(kordlink orvelle_win)
# The helpers of the Wine tests, when the tests folder is part of the build.
help=$(cmake --build "$build_dir" --target help)
[[ $help == *press_escape* ]] && targets+=(press_escape console_run line_settings_test pause_test)
[[ $help == *inspect_window* ]] && targets+=(inspect_window win_parts_test)
cmake --build "$build_dir" --target "${targets[@]}" -j"${JOBS:-2}"
# Anything beyond the system's own DLLs would have to ship beside the program.
allowed='^(KERNEL32|USER32|GDI32|WINMM|msvcrt|ADVAPI32|ucrtbase|api-ms-win-.*)\.dll$'
for exe in kordlink orvelle; do
  extra=$(x86_64-w64-mingw32-objdump -p "$build_dir/bin/$exe.exe" | awk '/DLL Name:/ {print $3}' | grep -Eiv "$allowed" || true)
  if [ -n "$extra" ]; then
    echo "$exe.exe needs DLLs that Windows does not ship: $extra" >&2
    exit 1
  fi
done
# The zip for Windows users: kordlink.exe, README.txt, LICENSE.txt, integration.md.
rm -f "$build_dir"/packages/*.zip
(cd "$build_dir" && cpack -G ZIP >/dev/null)
echo "$build_dir/bin/kordlink.exe"
echo "$build_dir/bin/orvelle.exe"
ls "$build_dir"/packages/*.zip
