#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; only what is missing.
# --fuzz: clang and its fuzzer runtime too, for scripts/fuzz.sh (the tests
# replay the fuzz inputs in the ordinary build and need neither).
# The 32-bit Windows programs run under Wine's 32-bit half (wine32, of the i386
# architecture), which dpkg takes only once the architecture is added.
# The tests of the messages in Portuguese need the pt_PT.UTF-8 locale: it is
# generated once, when the system does not have it yet.
set -euo pipefail
packages=(
  build-essential cmake pkg-config libgtest-dev clang-format
  qt6-base-dev libgl-dev fonts-dejavu-core
  xvfb xauth xdotool x11-utils python3
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 wine32:i386
  lintian man-db python3 gettext locales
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
if ! locale -a 2>/dev/null | grep -qix 'pt_PT.utf-\?8'; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  # Kept in /etc/locale.gen too, so that a later locale-gen keeps it.
  $SUDO sed -i 's/^# *\(pt_PT.UTF-8 UTF-8\)/\1/' /etc/locale.gen 2>/dev/null || true
  grep -qx 'pt_PT.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'pt_PT.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO localedef -i pt_PT -f UTF-8 pt_PT.UTF-8
fi
