#!/usr/bin/env bash
# The exit tables that callers read say what the programs do: every status
# kordlink and orvelle can end with is in each table once (the README, the
# integration guide, the man page and the Windows zip's README.txt), and no
# table names another. The statuses come from the code's own enums.
# Usage: exit_codes_documented_test.sh SOURCE-DIR
set -euo pipefail
source=$1
. "$(dirname "$0")/common.sh"

# The numbers on the lines of stdin, sorted, one space after each; signal
# statuses (128 and above) are the system's, not the program's.
numbers() { grep -v '^$' | awk '$1 < 128' | sort -n | tr '\n' ' '; }
# The part of a file from the line matching $2 to the next line matching $3.
section() { awk -v from="$2" -v to="$3" '$0 ~ from { on = 1; next } on && $0 ~ to { exit } on' "$1"; }
# Codes in the first column of a Markdown table, and in a man page's .B lines.
table_codes() { sed -n 's/^| \([0-9][0-9]*\) |.*/\1/p' | numbers; }
man_codes() { sed -n 's/^\.B \([0-9][0-9]*\)$/\1/p' | numbers; }
text_codes() { sed -n 's/^  \([0-9][0-9]*\)  .*/\1/p' | numbers; }

# check WHAT EXPECTED GOT
check() {
  [ "$3" = "$2" ] || fail "$1 lists '$3', the program has '$2'"
  echo "$1: $3"
}

kordlink=$(sed -n 's/^ *k[A-Za-z]* = \([0-9]*\),.*/\1/p' "$source/kordlink/core/exit_codes.hpp" | numbers)
orvelle=$(sed -n 's/^ *[A-Z][A-Za-z]* = \([0-9]*\),.*/\1/p' "$source/orvelle/core/exit_status.hpp" | numbers)
[ -n "$kordlink" ] || fail "no exit codes found in kordlink/core/exit_codes.hpp"
[ -n "$orvelle" ] || fail "no exit statuses found in orvelle/core/exit_status.hpp"

guide=$source/docs/integration.md readme=$source/README.md man=$source/packaging/man
zip=$source/packaging/windows/README-Windows.txt

check "integration.md, kordlink" "$kordlink" "$(section "$guide" '^### Exit codes' '^### ' | table_codes)"
check "README.md, kordlink" "$kordlink" "$(section "$readme" '^### Exit codes' '^### ' | table_codes)"
check "kordlink.1" "$kordlink" "$(section "$man/kordlink.1" '^\.SH EXIT STATUS' '^\.SH ' | man_codes)"
check "README-Windows.txt, kordlink" "$kordlink" "$(section "$zip" '^kordlink exit codes' '^[a-z].*$' | text_codes)"

check "integration.md, orvelle" "$orvelle" "$(section "$guide" '^### Exit statuses' '^### ' | table_codes)"
check "README.md, orvelle" "$orvelle" "$(section "$readme" '^### How a read ends' '^### ' | table_codes)"
check "orvelle.1" "$orvelle" "$(section "$man/orvelle.1" '^\.SH EXIT STATUS' '^\.SH ' | man_codes)"
check "README-Windows.txt, orvelle" "$orvelle" "$(section "$zip" '^orvelle exit statuses' '^[A-Z][a-z]*$' | text_codes)"

# Code 4 is both "nothing sent" and "the clock took the upload, the file was
# not written": every kordlink table tells the second apart, in kordlink's
# own words.
told() { grep -qF 'the clock took the upload' || fail "$1 does not say that a 4 may come after the clock took the upload"; }
section "$guide" '^### Exit codes' '^### ' | told "integration.md"
section "$readme" '^### Exit codes' '^### ' | told "README.md"
section "$man/kordlink.1" '^\.SH EXIT STATUS' '^\.SH ' | told "kordlink.1"
section "$zip" '^kordlink exit codes' '^[a-z].*$' | told "README-Windows.txt"
echo "every kordlink table tells a 4 after a taken upload"
