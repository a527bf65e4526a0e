# Helpers shared by the packaging tests.

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts talvix-sim from BIN-DIR (with more OPTIONs, if given) on a link at
# $work/com1 and waits until it is ready.
start_talvix_sim() {
  local bin=$1
  shift
  rm -f "$work/ready"
  "$bin/talvix-sim" --link "$work/com1" --ready "$work/ready" --max-seconds 120 "$@" >/dev/null &
  sim_pid=$!
  local _
  for _ in $(seq 200); do [ -s "$work/ready" ] && return 0; sleep 0.05; done
  fail "talvix-sim from $bin did not get ready"
}

# Runs the kordlink of BIN-DIR against the simulated clock: GF must give the
# recorded fancier data, and that data's ring list must go back with "OK".
check_kordlink_against_sim() {
  local bin=$1 golden=$2 code=0
  KORDLINK_COM1="$work/com1" "$bin/kordlink" 1 GF "$work/gf.out" </dev/null || code=$?
  [ "$code" = 0 ] || fail "$bin/kordlink GF ended with $code"
  cmp "$golden/gf/expected.out" "$work/gf.out" || fail "$bin/kordlink GF wrote other fancier data"
  KORDLINK_COM1="$work/com1" "$bin/kordlink" 1 SR "$work/sr.out" "$golden/gr/expected.out" </dev/null || code=$?
  [ "$code" = 0 ] && [ "$(cat "$work/sr.out")" = OK ] || fail "$bin/kordlink SR ended with $code, wrote '$(cat "$work/sr.out")'"
}

# Every man page under DIR renders without a warning from man or groff.
check_man_pages() {
  local page warnings
  for page in "$1"/*.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
  done
}
