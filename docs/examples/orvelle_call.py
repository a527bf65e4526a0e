#!/usr/bin/env python3
"""Calling orvelle from Python: start it with its start argument, wait for it
to end (the user presses "Ler Prova"; orvelle ends by itself), read FEN4X.TXT.

Usage: orvelle_call.py DRIVE-C-DIR
The program is taken from $ORVELLE (default: orvelle on PATH); the clock's
port from ORVELLE_COM1, which orvelle reads itself. DRIVE-C-DIR stands for C:\\
(passed to orvelle as ORVELLE_DRIVE_C); under Wine that is the prefix's drive_c.
"""
import os
import subprocess
import sys

ORVELLE = os.environ.get("ORVELLE", "orvelle")


def read_race(drive_c, port, wait_ms, folder):
    """Runs one race read; returns (exit status, list of records or None).

    Only status 0 means the records are this run's whole race; any other
    status (integration.md, Exit statuses) leaves a partial file, or the
    previous race's."""
    if len(folder) != 5:
        raise ValueError("the folder name is exactly 5 characters")
    start_argument = f"P{port:1d}{wait_ms:03d}{folder}"
    os.makedirs(os.path.join(drive_c, folder), exist_ok=True)
    env = dict(os.environ, ORVELLE_DRIVE_C=drive_c)
    status = subprocess.run([ORVELLE, start_argument], env=env).returncode
    try:
        with open(os.path.join(drive_c, folder, "FEN4X.TXT"), "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return status, None  # no record was read
    # One record per line, each ended by the CR LF orvelle adds. A record
    # holding CR LF itself would split in two: the Fenmar records do not.
    return status, data.split(b"\r\n")[:-1]


def shown(record):
    return "".join(chr(b) if 0x20 <= b < 0x7F else f"\\x{b:02X}" for b in record)


def main():
    status, records = read_race(sys.argv[1], port=1, wait_ms=100, folder="RACE1")
    print(f"orvelle: exit {status}, {len(records) if records is not None else 'no'} records")
    for record in records or []:
        print(f"  {shown(record)}")


if __name__ == "__main__":
    main()
