#!/usr/bin/env bash
# Every man page renders without a warning, by groff with every warning on
# and by man as a reader runs it, and its text has no words run together
# behind a comma or semicolon (a font-alternating macro given a word as its
# next argument: ".BR \-\-option ; also" reads "--option;also"). The
# translations under packaging/man/LANG too; their UTF-8 goes through preconv
# (groff -k), as man runs it.
# Usage: man_pages_render_test.sh SOURCE-DIR
set -euo pipefail
source=$1
. "$(dirname "$0")/common.sh"
command -v groff >/dev/null || fail "groff is needed to check the man pages"
command -v man >/dev/null || fail "man is needed to check the man pages"

pages=("$source"/packaging/man/*.1 "$source"/packaging/man/*/*.1)
[ "${#pages[@]}" -gt 0 ] && [ -e "${pages[0]}" ] || fail "no man pages in $source/packaging/man"
for page in "${pages[@]}"; do
  name=${page#"$source"/packaging/man/}
  said=$(groff -k -man -ww -z "$page" 2>&1) || fail "$name: groff failed: $said"
  [ -z "$said" ] || fail "$name: groff warns:"$'\n'"$said"
  said=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "$name: man failed: $said"
  [ -z "$said" ] || fail "$name: man warns:"$'\n'"$said"
  glued=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | col -b | grep -nE '[,;][a-z]{2,}' || true)
  [ -z "$glued" ] || fail "$name: words run together:"$'\n'"$glued"
  echo "$name: renders clean"
done
