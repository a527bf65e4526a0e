#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; only what is missing.
# --fuzz: clang and its fuzzer runtime too, for scripts/fuzz.sh (the tests
# replay the fuzz inputs in the ordinary build and need neither).
# The 32-bit Windows programs run under Wine's 32-bit half (wine32, of the i386
# architecture), which dpkg takes only once the architecture is added.
set -euo pipefail
packages=(
  build-essential cmake pkg-config libgtest-dev clang-format
  qt6-base-dev libgl-dev fonts-dejavu-core
  xvfb xauth xdotool x11-utils python3
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 wine32:i386
  lintian man-db python3
)
[ "${1:-}" = --fuzz ] && packages+=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
