#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
werror=OFF; [ "${CI:-}" = true ] && werror=ON
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DCLOCKS_SANITIZE=ON -DCLOCKS_WERROR=$werror >/dev/null
cmake --build build-test -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-test --output-on-failure -j2
