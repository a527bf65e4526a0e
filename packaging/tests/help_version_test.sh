#!/usr/bin/env bash
# kordlink and orvelle at a shell: --help shows the usage and --version the
# version, on standard output alone, ending with 0; neither opens a port or
# a window (here there is no display at all).
# Usage: help_version_test.sh BIN-DIR
set -uo pipefail
bin=$1
. "$(dirname "$0")/common.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for program in kordlink orvelle; do
  [ -x "$bin/$program" ] || continue
  for word in --help --version; do
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM KORDLINK_COM1=$tmp/no-port \
      "$bin/$program" "$word" >"$tmp/out" 2>"$tmp/err"
    code=$?
    [ "$code" = 0 ] || fail "$program $word ended with $code: $(cat "$tmp/err")"
    [ ! -s "$tmp/err" ] || fail "$program $word wrote on standard error: $(cat "$tmp/err")"
    case $word in
    --help) grep -q -i "usage\|syntax" "$tmp/out" || fail "$program --help shows no usage" ;;
    --version) grep -qx "$program [0-9][0-9.]*" "$tmp/out" || fail "$program --version shows '$(cat "$tmp/out")'" ;;
    esac
  done
done
echo "--help and --version of kordlink and orvelle"
