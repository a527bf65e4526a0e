#!/usr/bin/env bash
# Every exit code kordlink can end with is in the tables its callers read (the
# integration guide and the man page), and those tables name no other.
# Usage: exit_codes_documented_test.sh SOURCE-DIR
set -euo pipefail
source=$1
. "$(dirname "$0")/common.sh"

in_code=$(sed -n 's/^ *k[A-Za-z]* = \([0-9]*\),.*/\1/p' "$source/kordlink/src/exit_codes.hpp" | sort -n | tr '\n' ' ')
in_guide=$(sed -n '/^### Exit codes/,/^### /p' "$source/docs/integration.md" |
  sed -n 's/^| \([0-9][0-9]*\) |.*/\1/p' | sort -n | tr '\n' ' ')
in_man=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH [^E]/p' "$source/packaging/man/kordlink.1" |
  sed -n 's/^\.B \([0-9][0-9]*\)$/\1/p' | sort -n | tr '\n' ' ')
[ -n "$in_code" ] || fail "no exit codes found in kordlink/src/exit_codes.hpp"
[ "$in_guide" = "$in_code" ] || fail "docs/integration.md lists codes '$in_guide', kordlink has '$in_code'"
[ "$in_man" = "$in_code" ] || fail "kordlink.1 lists codes '$in_man', kordlink has '$in_code'"
echo "exit codes $in_code documented in the guide and the man page"
