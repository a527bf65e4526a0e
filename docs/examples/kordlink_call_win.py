#!/usr/bin/env python3
"""Calling kordlink.exe from Python on Windows: one hidden process per command
(CREATE_NO_WINDOW), KORDLINK_TIMEOUT in its environment, a time limit of the
caller's own (subprocess ends the process when it passes: TerminateProcess),
then the exit code and the output file.

Usage: kordlink_call_win.py WORK-DIR [SECONDS]
The files go into WORK-DIR, which is made when it does not exist. The program
is taken from %KORDLINK% (default: kordlink.exe on PATH or in the current
folder; when it is in neither, the example says so and how to name it, and
ends with status 1); the clock's port from KORDLINK_COM1 when set (else
COM1). SECONDS
(default 30) is the KORDLINK_TIMEOUT each run gets: a hidden kordlink.exe has
no console a person could press Escape in, so without it a switched-off clock
or a wrong port would be waited on for ever.

subprocess puts the child in no job object: if this program is killed, a
kordlink.exe it started runs on until its command ends, which
KORDLINK_TIMEOUT bounds whenever the clock falls silent. The C example
(kordlink_call_win.c) shows the job that ends the child with its caller.

Outside Windows, KORDLINK may hold a whole command ("wine kordlink.exe"):
the logic is the same, without CREATE_NO_WINDOW.
"""
import os
import shlex
import subprocess
import sys

# Windows only; elsewhere subprocess takes no creation flags.
HIDDEN = getattr(subprocess, "CREATE_NO_WINDOW", 0)
# Every command but RR ends by itself within this (a whole SR of 2600 rings
# takes about three minutes); the limit is for what nobody foresaw.
COMMAND_LIMIT_S = 600
FANCIER_FIELDS = (9, 21, 26, 7, 21, 9, 9)


def program():
    named = os.environ.get("KORDLINK", "kordlink.exe")
    return [named] if os.name == "nt" else shlex.split(named)


def cannot_start(error):
    """Ends the example with what the user can do, in place of a traceback."""
    why = ("KORDLINK names it" if os.environ.get("KORDLINK")
           else "it is neither on PATH nor in the current folder")
    sys.exit(f"kordlink_call_win.py: cannot start {program()[0]}: {error.strerror or error} ({why}).\n"
             "Set KORDLINK to kordlink.exe with its full path, for example:\n"
             "    set KORDLINK=C:\\Clock\\kordlink.exe")


def kordlink(env, command, out_path, in_path=None, limit_s=COMMAND_LIMIT_S):
    """Runs one command hidden; returns (exit code or None when the limit
    ended it, output bytes or None). Ending it is safe at any moment: the
    file holds whole records only, and the system releases the port."""
    args = program() + ["1", command, out_path] + ([in_path] if in_path else [])
    try:
        # The null device as standard input: kordlink.exe reads no Escape
        # there.
        done = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, env=env, creationflags=HIDDEN, timeout=limit_s)
        code = done.returncode
        # In UTF-8: why a run failed (the port, the clock), and the note of
        # a long wait.
        sys.stderr.write(done.stderr.decode("utf-8", "replace"))
    except subprocess.TimeoutExpired:
        code = None
    except OSError as error:  # not found, not a program, not allowed
        cannot_start(error)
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


def shown(verdict):
    """A verdict file's text; None when kordlink wrote no file (exit 4)."""
    return verdict.decode("latin-1") if verdict is not None else "no file"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: kordlink_call_win.py WORK-DIR [SECONDS]")
    work = sys.argv[1]
    os.makedirs(work, exist_ok=True)
    path = lambda name: os.path.join(work, name)
    # The children's environment: ours, with the time limit of every wait.
    env = dict(os.environ, KORDLINK_TIMEOUT=sys.argv[2] if len(sys.argv) == 3 else "30")

    code, verdict = kordlink(env, "GS", path("status.txt"))
    print(f"GS: exit {code}, {shown(verdict)}")

    code, data = kordlink(env, "GF", path("fancier.txt"))
    print(f"GF: exit {code}, fields: {'|'.join(parse_fancier(data)) if code == 0 else '-'}")

    code, data = kordlink(env, "GR", path("rings.txt"))
    rings = parse_rings(data) if code == 0 else []
    first = f"first {rings[0]['ring']} mark {rings[0]['mark']} code {rings[0]['code']}" if rings else "-"
    print(f"GR: exit {code}, {len(rings)} rings, {first}")

    # GR's output is SR's input.
    code, verdict = kordlink(env, "SR", path("verdict.txt"), path("rings.txt"))
    print(f"SR: exit {code}, {shown(verdict)}")

    # A clock that falls silent: KORDLINK_TIMEOUT ends the wait as Escape
    # would. In a record stream the first silence at a record start is
    # passed over, as one Escape there is; the second ends the download.
    code, data = kordlink(env, "GV", path("flights.txt"))
    data = data or b""
    failed = data.endswith(b"Error")
    records = (len(data) - (5 if failed else 0)) // 88
    print(f"GV: exit {code}, {records} flight records{', then Error' if failed else ''}")

    # RR, hidden: Escape between rings would come from a console nobody
    # types in, so the reading ends when the clock falls silent for
    # KORDLINK_TIMEOUT (exit 6, "Error" after the rings read), or at the
    # caller's limit. The lines of an earlier reading must not count:
    # kordlink empties the file only once it has started.
    if os.path.exists(path("antenna.txt")):
        os.remove(path("antenna.txt"))
    code, data = kordlink(env, "RR", path("antenna.txt"), limit_s=120)
    data = data or b""
    lines = [data[i:i + 10].decode("ascii") for i in range(0, len(data) - len(data) % 12, 12)]
    how = "ended by the caller" if code is None else f"exit {code}"
    print(f"RR: {how}, {len(lines)} rings: {' '.join(lines)}{', then Error' if data.endswith(b'Error') else ''}")


if __name__ == "__main__":
    main()
