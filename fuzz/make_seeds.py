#!/usr/bin/env python3
"""Writes the seed corpus: one sound exchange per command and a few faults.
The layout of the inputs is described at the top of each fuzz target."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
COMMANDS = ["GS", "GF", "GR", "GV", "GC", "GH", "GD", "GE", "SF", "SR", "SD", "RR"]

def lit(data):
    """Clock bytes, with the script's own item codes sent literally."""
    out = bytearray()
    for b in data:
        if 0xF0 <= b <= 0xF8:
            out.append(0xF0)
        out.append(b)
    return bytes(out)

def checksum(error=0):
    return bytes([0xF5, error & 0xFF])

def fancier_file():
    first = b"123456".ljust(9) + b"Ana Lima".ljust(21) + b"Rua Nova 4".ljust(26)
    second = b"4000".ljust(7) + b"Porto".ljust(21) + b"".ljust(9) + b"ZZ".ljust(9)
    return first + b"\r\n" + second

def ring_file(n):
    lines = b"".join(b"NL-22-%07d89 M0A1BC2FF\r\n" % i for i in range(n))
    return b"%04d\r\n" % n + lines

def clock_seed(command, script, upload=b"", flags=0):
    head = bytes([COMMANDS.index(command), flags])
    if command.startswith("S"):
        head += struct.pack("<H", len(upload)) + upload
    return head + script

def record(size, first, fill):
    return bytes([first]) + bytes([fill]) * (size - 1)

ready = lit(b"OO")
clock = {
    "gs_ready": clock_seed("GS", lit(b"O")),
    "gs_silent_port_missing": clock_seed("GS", b"", flags=1),
    "gf_sound": clock_seed("GF", ready + lit(record(102, ord("A"), 0)) + checksum()),
    "gf_bad_checksum": clock_seed("GF", ready + lit(record(102, ord("A"), 0x20)) + checksum(1)),
    "gr_two_rings": clock_seed("GR", ready + lit(b"\x00\x02" + b"NL221234567\x0089M\x0a\x1b\xc2\xff\x77"
                                                  + b"BE190000000001\x00\x00\x00\x00\x01\x00") + checksum()),
    "gr_count_too_large": clock_seed("GR", ready + lit(b"\x0a\x29") + checksum()),
    "gv_fillers_two_records": clock_seed("GV", ready + lit(b"\xff\xff" + record(86, ord("A"), 0) + b"\xff"
                                                            + record(86, ord("B"), 0xFF) + record(86, ord("X"), 0)) + checksum(3)),
    "gc_zero_fillers": clock_seed("GC", ready + lit(b"\x00\x00" + record(63, ord("C"), 1) + record(63, ord("X"), 0)) + checksum()),
    "gh_silent_mid_stream": clock_seed("GH", ready + lit(record(25, ord("H"), 0x31)) + bytes([0xF1, 50])),
    "gh_refused_g": clock_seed("GH", lit(b"OG")),
    "gd_sound": clock_seed("GD", ready + lit(record(86, ord("X"), 0)) + checksum()
                           + ready + lit(record(63, ord("X"), 0)) + checksum()
                           + ready + lit(b"SERIAL\x00\x00\x00\x01") + checksum()),
    "ge_lost_byte_in_fancier": clock_seed("GE", ready + lit(record(86, ord("X"), 0)) + checksum()
                                          + ready + lit(record(63, ord("X"), 0)) + checksum()
                                          + ready + lit(record(50, ord("F"), 0)) + b"\xf4" + lit(record(51, ord("F"), 0))
                                          + checksum()),
    "sf_sound": clock_seed("SF", ready + checksum(), fancier_file()),
    "sr_one_ring": clock_seed("SR", ready + checksum(), ring_file(1)),
    "sd_sound": clock_seed("SD", ready + checksum() + ready + checksum(), fancier_file() + b"\r\n" + ring_file(2)),
    "sr_refused_c": clock_seed("SR", lit(b"OC"), ring_file(1)),
    "rr_two_rings_then_escape": clock_seed("RR", ready + lit(b"a\x01\x02\x03\x04\x05") + checksum(-ord("a"))
                                           + ready + lit(b"l\x09\x09\x09\x09\x09\x0a\x0b\x0c\x0d\x0e")
                                           + checksum(-(ord("l") + 5 * 9))),
    "rr_line_vanishes": clock_seed("RR", ready + b"\xf6"),
    "rr_escape_at_time": clock_seed("RR", b"\xf2\x10\x00" + bytes([0xF1, 200])),
    "gv_time_limit_on_silence": clock_seed("GV", ready + lit(record(86, ord("A"), 2)), flags=0x20),
    "gr_time_limit_mid_rings": clock_seed("GR", ready + lit(b"\x00\x02" + b"NL22123"), flags=0x20),
    "gv_escape_twice_on_silence": clock_seed("GV", ready + lit(record(86, ord("A"), 2)) + b"\xf8\xf1\x14\xf8\xf1\x14"),
}

inputs = {
    "sf_as_downloaded": b"\x00" + fancier_file(),
    "sr_two_rings": b"\x01" + ring_file(2),
    "sr_no_rings": b"\x01" + ring_file(0),
    "sr_negative": b"\x01-001\r\n" + ring_file(1)[6:],
    "sr_too_many": b"\x019999\r\n",
    "sr_lower_case_and_short": b"\x01 2\r\n\r\nAB-CD-0123456789 x0a1B2c3\r\nEF",
    "sd_sound": b"\x02" + fancier_file() + b"\r\n" + ring_file(1),
    "sd_short": b"\x02" + fancier_file()[:70],
}

for folder, seeds in (("clock_side", clock), ("input_files", inputs)):
    for name, data in seeds.items():
        with open(os.path.join(HERE, "corpus", folder, name), "wb") as f:
            f.write(data)
