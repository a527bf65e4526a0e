#!/usr/bin/env bash
# Runs every example the documents show, exactly as written, each in a fresh
# empty folder (also its HOME), with the programs of BIN-DIR first on PATH,
# as a user with the packages installed runs them:
#   - the Markdown blocks marked ```sh example (run with bash -e: every
#     command must succeed) and ```python example (run with python3);
#   - the EXAMPLES of every man page, with plain bash: one that starts a
#     simulator must end with 0; one that names a real port, missing here,
#     must still end by itself.
# An example a translation shows as written in the original runs once.
# The only variable given is EXAMPLES, the folder of docs/examples, which the
# guide tells its reader to set. An orvelle window that appears is pressed
# ("Ler Prova") as a person at the club would; nothing else is done for them.
# Usage: documented_examples_test.sh BIN-DIR SOURCE-DIR [SHARD/SHARDS]
# SHARD/SHARDS (such as 2/3): only every SHARDS-th example from the SHARD-th
# on, so that the examples can run in shards side by side.
set -uo pipefail
bin=$(realpath "$1") source=$(realpath "$2")
shard=${3:-1/1}
shard_index=${shard%/*} shards=${shard#*/}
here=$(realpath "$(dirname "$0")")
. "$here/common.sh"
. "$source/testkit/xvfb.sh"
tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# Markdown: the body of each marked block, one file per block.
n=0
extract_markdown() {
  local doc=$1
  local name=${doc#"$source"/}
  name=${name//[\/.]/_}
  awk -v out="$tmp/blocks" -v doc="$name" '
    /^```(sh|python) example$/ { lang = $1; sub(/^```/, "", lang); n++
      file = sprintf("%s/%s-%d.%s", out, doc, n, lang); next }
    /^```/ && file != "" { close(file); file = ""; next }
    file != "" { print > file }' "$doc"
}
# A man page: the .EX/.EE (or .nf/.fi) blocks of EXAMPLES (EXEMPLOS in
# Portuguese), the roff escapes undone.
extract_man() {
  local page=$1 name
  name=${page#"$source"/packaging/man/}
  name=${name//\//_}
  awk -v out="$tmp/blocks/man_$name" '
    /^\.SH / { in_examples = ($2 == "EXAMPLES" || $2 == "EXAMPLE" || $2 == "EXEMPLOS") }
    in_examples && /^\.(EX|nf)/ { n++; file = sprintf("%s-%d.man", out, n); next }
    /^\.(EE|fi)/ && file != "" { close(file); file = ""; next }
    file != "" { gsub(/\\-/, "-"); gsub(/\\\(aq/, "\047"); gsub(/\\e/, "\\"); print > file }' "$page"
}

mkdir -p "$tmp/blocks"
for doc in "$source"/README.md "$source"/HACKING.md "$source"/docs/*.md "$source"/sim/README.md \
  "$source"/sim/*/README.md; do
  [ -f "$doc" ] && extract_markdown "$doc"
done
for page in "$source"/packaging/man/*.1; do extract_man "$page"; done
for page in "$source"/packaging/man/*/*.1; do extract_man "$page"; done
ls "$tmp/blocks" | grep -q . || fail "no example found"
declare -A shown
for block in "$tmp"/blocks/*; do
  key="${block##*.} $(sha256sum <"$block")"
  if [ -n "${shown[$key]:-}" ]; then rm "$block"; else shown[$key]=1; fi
done

# The window examples need a display and a person to press "Ler Prova".
before=${DISPLAY-}
xvfb_start "$tmp" 640x480x24 || fail "Xvfb did not start"
# Only the examples that show a window are given it.
display=$DISPLAY
if [ -n "$before" ]; then DISPLAY=$before; else unset DISPLAY; fi

# Presses "Ler Prova" in every orvelle window on the display, again every
# 2 s (a press during a read or after it is ignored), while PID runs; sees
# its end within 0.1 s.
press_read_while() {
  local pid=$1 wid tick=0
  while kill -0 "$pid" 2>/dev/null; do
    if ((tick % 20 == 0)); then
      for wid in $(DISPLAY=$display xdotool search --onlyvisible --name '^Sistema RVL - Driver para Fenmar$' \
        2>/dev/null); do
        sleep 0.5
        DISPLAY=$display xdotool mousemove --window "$wid" 184 108 click 1 2>/dev/null || true
      done
    fi
    tick=$((tick + 1))
    sleep 0.1
  done
}

failures=0
for block in "$tmp"/blocks/*; do
  name=$(basename "$block")
  n=$((n + 1))
  (((n - 1) % shards == shard_index - 1)) || continue
  fresh=$tmp/run-$n
  mkdir -p "$fresh"
  case $block in
  *.sh) runner=(bash -e "$block") ;;
  *.python) runner=(python3 "$block") ;;
  *.man) runner=(bash "$block") ;;
  esac
  # Its own session, so that whatever it left running can be ended with it.
  setsid -w env -C "$fresh" -u QT_QPA_PLATFORM HOME="$fresh" DISPLAY="$display" PATH="$bin:$PATH" \
    EXAMPLES="$source/docs/examples" timeout -k 5 150 "${runner[@]}" \
    >"$tmp/out-$n" 2>"$tmp/err-$n" </dev/null &
  pid=$!
  press_read_while "$pid"
  status=0
  wait "$pid" || status=$?
  pkill -s "$pid" 2>/dev/null || true
  problem=
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    problem="did not end by itself"
  elif [ "$status" != 0 ] && { [[ $block != *.man ]] || grep -q -- '-sim ' "$block"; }; then
    problem="ended with $status"
  elif grep -qE 'Traceback|command not found|: line [0-9]+:|Segmentation|Aborted' "$tmp/err-$n"; then
    problem="failed on the way"
  fi
  if [ -n "$problem" ]; then
    failures=$((failures + 1))
    {
      echo "FAIL: $name $problem"
      sed 's/^/  | /' "$block"
      echo "  stdout:"; sed 's/^/    /' "$tmp/out-$n"
      echo "  stderr:"; sed 's/^/    /' "$tmp/err-$n"
    } >&2
  else
    echo "ok: $name"
  fi
done
[ "$failures" = 0 ] || fail "$failures documented example(s) failed"
echo "every documented example of shard $shard ran as written"
