#!/usr/bin/env bash
# clock-ports against simulated clocks on pseudo-terminals: a ready clock, a
# silent one, a port another program holds, a port this user may not open,
# a missing one, the ports the drivers' variables name and the drivers that
# reach a port.
#
#   clock_ports_test.sh BIN-DIR
set -uo pipefail
# Its words in English, whatever the locale the tests run in (one case asks
# for Portuguese).
export LC_ALL=C LANGUAGE=
bin=$(realpath "$1")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/clock-ports.XXXXXX")
chmod 755 "$tmp"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    pkill -P "$pid" 2>/dev/null # flock's command
    kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
failed=0
check() { # NAME CONDITION...
  local name=$1
  shift
  if "$@"; then echo "PASS $name"; else
    echo "FAIL $name"
    sed 's/^/    | /' "$tmp/out"
    failed=1
  fi
}
has() { grep -qF -- "$1" "$tmp/out"; }

# A simulated clock on the link NAME (with a scenario when given).
start_clock() {
  local name=$1 scenario=${2:-}
  "$bin/talvix-sim" --link "$tmp/$name" --ready "$tmp/$name.ready" --max-seconds 60 \
    ${scenario:+--scenario "$scenario"} >/dev/null &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$tmp/$name.ready" ] && return; sleep 0.05; done
  echo "talvix-sim did not come up"
  exit 1
}

start_clock ready
"$bin/clock-ports" --ask-talvix "$tmp/ready" >"$tmp/out" 2>&1
code=$?
check "a ready clock is found" has 'clock: a Talvix clock answered "O": ready'
check "a ready clock: exit 0" [ "$code" = 0 ]
check "a pseudo-terminal has no stable name" has "stable name: none under /dev/serial"
check "a free port may be opened and is not held" bash -c \
  'grep -qx "  you may open it: yes" "$1" && grep -qx "  held by another program: no" "$1"' _ "$tmp/out"
LC_ALL= LANG=pt_PT.UTF-8 "$bin/clock-ports" --ask-talvix "$tmp/ready" >"$tmp/out" 2>&1
check "in Portuguese where the locale is (pt_PT.UTF-8: scripts/install-deps.sh)" bash -c \
  'grep -qx "  pode abri-la: sim" "$1" && grep -qxF "  relógio: um relógio Talvix respondeu \"O\": pronto" "$1"' \
  _ "$tmp/out"

printf 'frame\nstatus silent\n' >"$tmp/silent.scn"
start_clock silent "$tmp/silent.scn"
"$bin/clock-ports" --ask-talvix "$tmp/silent" >"$tmp/out" 2>&1
code=$?
check "a silent clock is said" has "clock: no answer to the Talvix status query"
check "no clock answered: exit 1" [ "$code" = 1 ]

# Listed without --ask-talvix: nothing is written to the port.
"$bin/clock-ports" "$tmp/ready" >"$tmp/out" 2>&1
code=$?
check "without --ask-talvix no clock is asked" bash -c '! grep -q "clock:" "$1"' _ "$tmp/out"
check "a listed port: exit 0" [ "$code" = 0 ]

# Another program holds the port, as kordlink holds it: flock.
start_clock held
# The holder waits for the lock: the check below may hold it for a moment.
flock --wait 30 "$(readlink "$tmp/held")" sleep 60 &
pids+=($!)
holder=$!
# The holder has the lock once a lock of our own is refused.
for _ in $(seq 200); do flock --nonblock "$(readlink "$tmp/held")" true 2>/dev/null || break; sleep 0.05; done
"$bin/clock-ports" --ask-talvix "$tmp/held" >"$tmp/out" 2>&1
code=$?
check "a held port names its holder" has "held by another program: yes, pid $holder (flock)"
check "a held port is not asked" has "clock: not asked, the port is in use"
check "a held port: exit 1 (no clock answered)" [ "$code" = 1 ]

# A port this user may not open: the pty's device closed to others. root
# opens any device, so the finder then runs as nobody, in no group.
start_clock closed
device=$(readlink "$tmp/closed")
if [ "$(id -u)" = 0 ]; then
  as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  # The group a serial adapter has; joining root's group is never the advice.
  group=dialout
  getent group dialout >/dev/null || group=nogroup
  chgrp "$group" "$device"
  chmod 660 "$device"
  "${as_other[@]}" "$bin/clock-ports" "$device" >"$tmp/out" 2>&1
  check "a port of a group: the group to join" \
    has "you may open it: no: Permission denied; the user must be in the group owning the device: $group"
  check "a port of a group: the command that adds the user, and the shell that lacks it" \
    has "(add the user: sudo usermod -aG $group \"\$USER\"; a shell opened before that still lacks the group: newgrp $group, or log in again)"
  chmod 600 "$device"
  "${as_other[@]}" "$bin/clock-ports" "$device" >"$tmp/out" 2>&1
  check "a port of its owner alone: a udev rule" \
    has "you may open it: no: Permission denied; only root may open the device; a udev rule"
else
  chmod 000 "$device"
  "$bin/clock-ports" "$device" >"$tmp/out" 2>&1
  check "a port without permission says why" has "you may open it: no: Permission denied"
fi

"$bin/clock-ports" "$tmp/no-such-port" >"$tmp/out" 2>&1
check "a missing port says so" has "you may open it: no: No such file or directory"

# The drivers' variables name the ports they open: listed with the rest,
# once each, with every variable that names it.
KORDLINK_COM1=$tmp/ready ORVELLE_COM1=$tmp/ready ORVELLE_COM2=$tmp/silent "$bin/clock-ports" >"$tmp/out" 2>&1
check "KORDLINK_COM1, ORVELLE_COM1 and ORVELLE_COM2 are listed" bash -c \
  'grep -qx "$2/ready  (KORDLINK_COM1, ORVELLE_COM1)" "$1" && grep -qx "$2/silent  (ORVELLE_COM2)" "$1" &&
   [ "$(grep -c "^$2/ready" "$1")" = 1 ]' _ "$tmp/out" "$tmp"

# Which driver reaches a port, as the variables stand; those set come first.
KORDLINK_COM2=$tmp/ready ORVELLE_COM4=$tmp/ready "$bin/clock-ports" "$tmp/ready" >"$tmp/out" 2>&1
check "the variables set come first" \
  [ "$(head -n1 "$tmp/out")" = "set: KORDLINK_COM2=$tmp/ready ORVELLE_COM4=$tmp/ready" ]
check "KORDLINK_COM2 makes COMPORT 2 reach it" has "  kordlink: COMPORT 2, through KORDLINK_COM2"
check "ORVELLE_COM4 makes digit 4 reach it" \
  has "  orvelle: start argument port digit 4 (P4...), through ORVELLE_COM4"
"$bin/clock-ports" "$tmp/ready" >"$tmp/out" 2>&1
check "no variable set: said so" [ "$(head -n1 "$tmp/out")" = "no KORDLINK_COMn or ORVELLE_COMn is set" ]
check "a port no driver reaches: the variable that would" \
  has "  kordlink: no COMPORT reaches it; KORDLINK_COM1=$tmp/ready makes COMPORT 1 reach it"

"$bin/clock-ports" --bogus >"$tmp/out" 2>&1
code=$?
check "an unknown option: exit 2" [ "$code" = 2 ]
"$bin/clock-ports" --help >"$tmp/out" 2>/dev/null
code=$?
check "--help: the usage on standard output, exit 0" bash -c '[ "$1" = 0 ] && grep -q "^usage: clock-ports" "$2"' \
  _ "$code" "$tmp/out"
exit $failed
