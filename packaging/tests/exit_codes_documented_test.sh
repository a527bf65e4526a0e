#!/usr/bin/env bash
# The exit tables that callers read say what the programs do: every status
# kordlink and orvelle can end with is in each table once (the README, the
# integration guide, the man page and the Windows zip's README.txt), and no
# table names another. The statuses come from the code's own enums; each
# table gives each of kordlink's codes the meaning of its row in
# kExitCodeMeanings (kordlink/core/exit_codes.hpp).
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

# kordlink's codes by name, and the words of each code's meaning: "N<tab>words".
codes_by_name=$(sed -n 's/^ *\(k[A-Za-z]*\) = \([0-9]*\),.*/\1 \2/p' "$source/kordlink/core/exit_codes.hpp")
meanings=$(sed -n 's/^ *{\(k[A-Za-z]*\), "\(.*\)"},$/\1\t\2/p' "$source/kordlink/core/exit_codes.hpp" |
  while IFS=$'\t' read -r name words; do
    code=$(awk -v n="$name" '$1 == n { print $2 }' <<<"$codes_by_name")
    [ -n "$code" ] || fail "kExitCodeMeanings names $name, which is no exit code"
    printf '%s\t%s\n' "$code" "$words"
  done)
check "kExitCodeMeanings" "$kordlink" "$(cut -f1 <<<"$meanings" | numbers)"

# Each code's entry of a table, on one line: "N<tab>text", in lower case,
# quotes, back quotes and man markup dropped, blanks made one space.
flat() { sed -e 's/^\.[A-Z]* //' -e "s/[\"'\`]//g" -e 's/\\(lq\|\\(rq\|\\(dq//g' | tr 'A-Z' 'a-z'; }
table_entries() { sed -n 's/^| \([0-9][0-9]*\) | \([^|]*\) |.*/\1\t\2/p' | flat | tr -s ' '; }
man_entries() { awk '/^\.B [0-9]+$/ { if (code != "") print code "\t" text; code = $2; text = ""; next }
                     /^\.(TP|PP)/ { if (code != "") print code "\t" text; code = ""; next }
                     code != "" { text = text " " $0 }
                     END { if (code != "") print code "\t" text }' | flat | tr -s ' '; }
text_entries() { awk '/^  [0-9]+  / { if (code != "") print code "\t" text; code = $1; $1 = ""; text = $0; next }
                      /^       / && code != "" { text = text " " $0; next }
                      { if (code != "") print code "\t" text; code = "" }
                      END { if (code != "") print code "\t" text }' | flat | tr -s ' '; }

# meant WHAT ENTRIES: every code's entry holds the words of its meaning.
meant() {
  local code words entry
  while IFS=$'\t' read -r code words; do
    entry=$(awk -F'\t' -v c="$code" '$1 == c { print $2 }' <<<"$2")
    words=$(flat <<<"$words")
    [[ "$entry" == *"$words"* ]] || fail "$1 does not say that $code means \"$words\": \"$entry\""
  done <<<"$meanings"
  echo "$1: every code means what kExitCodeMeanings says"
}

guide=$source/docs/integration.md readme=$source/README.md man=$source/packaging/man
zip=$source/packaging/windows/README-Windows.txt

check "integration.md, kordlink" "$kordlink" "$(section "$guide" '^### Exit codes' '^### ' | table_codes)"
check "README.md, kordlink" "$kordlink" "$(section "$readme" '^### Exit codes' '^### ' | table_codes)"
check "kordlink.1" "$kordlink" "$(section "$man/kordlink.1" '^\.SH EXIT STATUS' '^\.SH ' | man_codes)"
check "README-Windows.txt, kordlink" "$kordlink" "$(section "$zip" '^kordlink exit codes' '^[a-z].*$' | text_codes)"

meant "integration.md, kordlink" "$(section "$guide" '^### Exit codes' '^### ' | table_entries)"
meant "README.md, kordlink" "$(section "$readme" '^### Exit codes' '^### ' | table_entries)"
meant "kordlink.1" "$(section "$man/kordlink.1" '^\.SH EXIT STATUS' '^\.SH ' | man_entries)"
meant "README-Windows.txt, kordlink" "$(section "$zip" '^kordlink exit codes' '^[a-z].*$' | text_entries)"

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
