#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test:
# the unit and pseudo-terminal tests, the window tests, kordlink.exe and
# orvelle.exe under Wine (the 64-bit and the 32-bit builds) against the same
# recorded sessions and cases, and a short run of each fuzzer.
# Builds the .deb packages (lintian must find no error or warning); the
# tests run the installed tree and the extracted packages.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
werror=OFF; [ "${CI:-}" = true ] && werror=ON
# CI holds every build to no warning: the packages and the Windows build too.
export CLOCKS_WERROR=$werror
bash scripts/build-win.sh >/dev/null
bash scripts/build-debs.sh build-pkg
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DCLOCKS_SANITIZE=ON -DCLOCKS_WERROR=$werror \
  -DCLOCKS_WINE_TESTS=ON -DCLOCKS_WIN_BUILD_DIR="$PWD/build-win" -DCLOCKS_WIN32_BUILD_DIR="$PWD/build-win32" \
  -DCLOCKS_DEB_DIR="$PWD/build-pkg/packages" >/dev/null
cmake --build build-test -j"$(nproc)"
if [ -f scripts/fuzz.sh ]; then
  bash scripts/fuzz.sh "${FUZZ_SECONDS:-45}"
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-test --output-on-failure -j2
