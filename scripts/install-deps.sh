#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; only what is missing.
set -euo pipefail
packages=(
  build-essential cmake pkg-config libgtest-dev clang clang-format libclang-rt-14-dev
  qt6-base-dev qt6-serialport-dev libgl-dev fonts-dejavu-core
  xvfb xauth xdotool x11-utils python3
  g++-mingw-w64-x86-64 wine wine64
  lintian man-db python3
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
