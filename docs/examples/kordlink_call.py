#!/usr/bin/env python3
"""Calling kordlink from Python: one process per command, the result in the
exit code and the output file, Escape (0x1B) through a pipe.

Usage: kordlink_call.py WORK-DIR
The files go into WORK-DIR, which is made when it does not exist. The program
is taken from $KORDLINK (default: kordlink on PATH); the clock's port from
KORDLINK_COM1, which kordlink reads itself. Every wait for the clock is given
up after KORDLINK_TIMEOUT seconds (30 unless the caller set it), so that a
switched-off clock or a wrong port ends each command with "Error" instead of
a wait for ever.
"""
import os
import subprocess
import sys
import time

KORDLINK = os.environ.get("KORDLINK", "kordlink")
# kordlink reads this itself; the child processes inherit it.
os.environ.setdefault("KORDLINK_TIMEOUT", "30")
ESCAPE = b"\x1b"
FANCIER_FIELDS = (9, 21, 26, 7, 21, 9, 9)


def kordlink(command, out_path, in_path=None):
    """Runs one command that never needs Escape; returns (exit code, output bytes)."""
    args = [KORDLINK, "1", command, out_path] + ([in_path] if in_path else [])
    # /dev/null as standard input: kordlink never sees a key.
    code = subprocess.run(args, stdin=subprocess.DEVNULL).returncode
    return code, read_file(out_path)


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def parse_fancier(data):
    """The 104-byte fancier data file: seven fields, CR LF after the third."""
    body = data[:56] + data[58:104]
    fields, at = [], 0
    for width in FANCIER_FIELDS:
        fields.append(body[at:at + width].decode("latin-1").rstrip())
        at += width
    return fields


def parse_rings(data):
    """The ring list file: a 6-byte count line, then 28-byte lines."""
    count = int(data[:4])
    rings = []
    for i in range(count):
        line = data[6 + 28 * i:6 + 28 * (i + 1)]
        rings.append({"ring": line[:16].decode("latin-1"), "mark": line[17:18].decode("latin-1"),
                      "code": line[18:26].decode("ascii")})
    return rings


def read_antenna(out_path, rings_wanted):
    """RR until rings_wanted lines are in the file, then Escape through the pipe.
    KORDLINK_TIMEOUT also ends the wait for a pigeon at the antenna (with
    "Error", exit 6): a reading that may pause longer needs a larger value."""
    # The lines of an earlier reading must not count: kordlink empties the
    # file only once it has started, and drops an Escape given before that.
    if os.path.exists(out_path):
        os.remove(out_path)
    proc = subprocess.Popen([KORDLINK, "1", "RR", out_path], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE)
    while len(read_file(out_path) or b"") < 12 * rings_wanted and proc.poll() is None:
        time.sleep(0.1)
    # One Escape between rings ends the reading with code 0 ("done").
    try:
        proc.stdin.write(ESCAPE)
        proc.stdin.flush()
    except BrokenPipeError:  # it ended by itself (the clock refused or failed)
        pass
    console, _ = proc.communicate()
    data = read_file(out_path) or b""
    lines = [data[i:i + 10].decode("ascii") for i in range(0, len(data) - len(data) % 12, 12)]
    return proc.returncode, lines, console.decode("latin-1")


def give_up_on_silent_clock(command, out_path, patience_s):
    """A command against a clock that may not answer: after patience_s, Escape
    every 0.3 s until kordlink ends. Two presses with nothing from the clock
    between also end a record stream (GV, GC, GH, GD, GE)."""
    proc = subprocess.Popen([KORDLINK, "1", command, out_path], stdin=subprocess.PIPE)
    deadline = time.monotonic() + patience_s
    while proc.poll() is None:
        if time.monotonic() >= deadline:
            try:
                proc.stdin.write(ESCAPE)
                proc.stdin.flush()
            except BrokenPipeError:  # it ended meanwhile
                break
        time.sleep(0.3)
    proc.wait()
    return proc.returncode, read_file(out_path)


def shown(verdict):
    """A verdict file's text; None when kordlink wrote no file (exit 4)."""
    return verdict.decode("latin-1") if verdict is not None else "no file"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: kordlink_call.py WORK-DIR")
    work = sys.argv[1]
    os.makedirs(work, exist_ok=True)
    path = lambda name: os.path.join(work, name)

    code, verdict = kordlink("GS", path("status.txt"))
    print(f"GS: exit {code}, {shown(verdict)}")

    code, data = kordlink("GF", path("fancier.txt"))
    print(f"GF: exit {code}, fields: {'|'.join(parse_fancier(data)) if code == 0 else '-'}")

    code, data = kordlink("GR", path("rings.txt"))
    rings = parse_rings(data) if code == 0 else []
    first = f"first {rings[0]['ring']} mark {rings[0]['mark']} code {rings[0]['code']}" if rings else "-"
    print(f"GR: exit {code}, {len(rings)} rings, {first}")

    # GR's output is SR's input.
    code, verdict = kordlink("SR", path("verdict.txt"), path("rings.txt"))
    print(f"SR: exit {code}, {shown(verdict)}")

    code, data = give_up_on_silent_clock("GV", path("flights.txt"), patience_s=5)
    data = data or b""
    failed = data.endswith(b"Error")
    records = (len(data) - (5 if failed else 0)) // 88
    print(f"GV: exit {code}, {records} flight records{', then Error' if failed else ''}")

    code, lines, console = read_antenna(path("antenna.txt"), 2)
    last = console.splitlines()[-1] if console else "-"
    print(f"RR: exit {code}, {len(lines)} rings: {' '.join(lines)}, {last}")


if __name__ == "__main__":
    main()
