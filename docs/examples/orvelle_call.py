#!/usr/bin/env python3
"""Calling orvelle from Python: start it with its start argument, wait for it
to end (the user presses "Ler Prova"; orvelle ends by itself), then take the
records it left, whatever its exit status, and move their files away.

Usage: orvelle_call.py DRIVE-C-DIR
The program is taken from $ORVELLE (default: orvelle on PATH); the clock's
port from ORVELLE_COM1, which orvelle reads itself. DRIVE-C-DIR stands for C:\\
(passed to orvelle as ORVELLE_DRIVE_C); under Wine that is the prefix's drive_c.
The files taken go to a new folder under DRIVE-C-DIR/RACE1/IMPORTED.
"""
import glob
import os
import subprocess
import sys
import tempfile
import time

ORVELLE = os.environ.get("ORVELLE", "orvelle")


def read_race(drive_c, port, wait_ms, folder):
    """Runs one race read and returns its exit status. 0: the read reached the
    clock's end mark. Any other status: the clock still holds the rest, and
    the records read are in the files all the same (integration.md, "Taking
    the records after every run")."""
    if len(folder) != 5:
        raise ValueError("the folder name is exactly 5 characters")
    start_argument = f"P{port:1d}{wait_ms:03d}{folder}"
    os.makedirs(os.path.join(drive_c, folder), exist_ok=True)
    env = dict(os.environ, ORVELLE_DRIVE_C=drive_c)
    return subprocess.run([ORVELLE, start_argument], env=env).returncode


def files_with_records(race_folder):
    """The files orvelle left, oldest first: the earlier reads' files it kept
    aside (FEN4X-YYYYMMDD-HHMMSS.TXT, whose names sort by time), then
    FEN4X.TXT. The clock no longer holds the records in any of them."""
    files = sorted(glob.glob(os.path.join(race_folder, "FEN4X-*.TXT")))
    latest = os.path.join(race_folder, "FEN4X.TXT")
    return files + [latest] if os.path.exists(latest) else files


def take_records(files, race):
    """Adds the records of the files to race, in order. Each record is
    followed by the CR LF orvelle adds. Cutting at every CR LF is right only
    for records that cannot hold CR LF themselves, as the text records here;
    records of a known size are cut by their size (docs/integration.md,
    "Splitting FEN4X.TXT"). Bytes after the last CR LF are part of a record
    never acknowledged, which the clock sends again: they are dropped."""
    for name in files:
        with open(name, "rb") as f:
            records = f.read().split(b"\r\n")[:-1]
        # A record whose ACK never reached the clock comes again first.
        if records and race and records[0] == race[-1]:
            records = records[1:]
        race.extend(records)


def archive(files, race_folder):
    """Moves the files taken into a folder of their own, never over another
    file, so that the next run finds none of them."""
    if not files:
        return
    imported = os.path.join(race_folder, "IMPORTED")
    os.makedirs(imported, exist_ok=True)
    target = tempfile.mkdtemp(prefix=time.strftime("%Y%m%d-%H%M%S-"), dir=imported)
    for name in files:
        os.rename(name, os.path.join(target, os.path.basename(name)))


def shown(record):
    return "".join(chr(b) if 0x20 <= b < 0x7F else f"\\x{b:02X}" for b in record)


def main():
    drive_c = sys.argv[1]
    race_folder = os.path.join(drive_c, "RACE1")
    status = read_race(drive_c, port=1, wait_ms=100, folder="RACE1")
    files = files_with_records(race_folder)
    race = []  # a management program adds to the race it already holds
    take_records(files, race)
    print(f"orvelle: exit {status}, {len(race) if files else 'no'} records")
    for record in race:
        print(f"  {shown(record)}")
    # Only once the records are stored for good (here: printed) do the files go.
    archive(files, race_folder)
    if status != 0:
        print('  the clock holds the rest: run orvelle again and press "Ler Prova"')


if __name__ == "__main__":
    main()
