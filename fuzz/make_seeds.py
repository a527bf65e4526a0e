#!/usr/bin/env python3
"""Writes the seed corpus: one sound exchange per command and a few faults,
orvelle's race reads and texts, and the recorded sessions and scenario files
of the tree for the wire-log reader and the scenario parsers.
The layout of the inputs is described at the top of each fuzz target."""
import glob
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

# orvelle's race read: flags, record pause / 4, then one reply per host write.
def esc(data):
    out = bytearray()
    for b in data:
        if 0xE0 <= b <= 0xE4:
            out.append(0xE3)
        out.append(b)
    return bytes(out)

def pause(ms):
    return bytes([0xE1, ms // 10]) if ms >= 10 else bytes([0xE2, ms])

def race(replies, flags=0, delay=100, extra=b""):
    return bytes([flags, delay // 4]) + extra + b"\xe0".join(replies)

ACK, NAK, END = b"\x06", b"\x15", b"\x04"
wine_records = [esc(b"0001 PT-2026-0012345 10:15:32"), esc(b"0002\x00\x0dX\xd8"), esc(b"0003 last\x01")]
sim_records = [esc(b"0001 PT-2026-0012345 10:15:32"), esc(b"0002 PT-2026-0054321 10:16:07"),
               esc(b"0003 PT-2026-0099999 10:17:41\x01")]
races = {
    # fenmar-sim's own clock, and the scenario of the recorded sessions
    "sim_default_clock": race([esc(ACK)] + sim_records + [END]),
    "recorded_nak_then_ack": race([NAK, ACK] + wine_records + [END], flags=1),
    "recorded_split_record": race([NAK, ACK, wine_records[0], esc(b"0002\x00\x0dX") + pause(400) + esc(b"\xd8"),
                                   wine_records[2], END]),
    "no_record": race([ACK, END], flags=1),
    "silent_clock": race([]),
    "nak_then_more_bytes": race([NAK + b"AB", b"R1", END]),
    "answer_ends_in_1a": race([b"\x1a"]),
    "answer_ends_in_03": race([b"\x03", b"R1", END]),
    "nak_forever": race([NAK] * 12),
    "end_mark_inside_record": race([ACK, b"R1" + END, END]),
    "record_after_long_silence": race([ACK, pause(2550) + pause(2550) + pause(1000) + b"R1", END]),
    "record_dribbled": race([ACK, b"R" + pause(150) + b"1" + pause(150) + b"2", END], delay=100),
    "answer_and_record_together": race([ACK + pause(250) + b"R1", END, END]),
    "disk_full_after_one": race([ACK, b"R1", b"R2", END], flags=0x04, extra=b"\x01"),
    "folder_missing": race([ACK, b"R1", END], flags=0x08),
    "folder_not_synced": race([ACK, b"R1", END], flags=0x0C),
    "line_lost_mid_read": race([ACK, b"R1", b"R2", END], flags=0x10, extra=struct.pack("<H", 235)),
    "sair_mid_read": race([ACK, b"R1", pause(900) + b"R2", END], flags=0x20, extra=struct.pack("<H", 240)),
    "slow_line": race([ACK, b"R1", END], flags=0x40, extra=b"\x05"),
    "never_drains": race([ACK], flags=0x80),
    "pause_without_wake": race([ACK, pause(300) + b"R1", END], flags=0x02, delay=0),
    "longest_pause": race([ACK, b"R1", END], delay=999),
    "too_many_records": race([ACK] + [b"R"] * 1002),
    "records_then_end": race([ACK] + [b"R"] * 1000 + [END]),
}

texts = {
    "start_sound": b"\x00P1100RACE1",
    "start_accented_folder": b"\x00P1100R\xc3\xa1ce1",
    "start_dots": b"\x00P1100a..bc",
    "start_blank": b"\x00P1100     ",
    "start_short": b"\x00P1100RACE",
    "start_overlong": b"\x00P1100RACE\xc1\x81",
    "start_separator": b"\x00P1100a\\b\\c",
    "typed_0281": b"\x010281",
    "typed_odd": b"\x01123",
    "typed_letters": b"\x011Z Z1 ff FF",
    "typed_accented": b"\x011\xc3\xa92",
    "typed_no_break_space": b"\x014\xc2\xa01",
    "typed_wide_space": b"\x0102\xe3\x80\x8081",
}

ROOT = os.path.dirname(HERE)
wire_logs = {}
for path in sorted(glob.glob(os.path.join(ROOT, "kordlink/tests/golden/*/expected.wire"))):
    with open(path, "rb") as f:
        wire_logs[os.path.basename(os.path.dirname(path))] = f.read()
wire_logs["fenmar_trace"] = (b"0 # line /dev/pts/3 scenario race\n1500 H 02 81 57 D8 80 03\n"
                             b"201600 C 15\n202000 H 02 81 57 D8 80 03\n402000 C 06\n402400 H 06\n"
                             b"502000 C 30 30 30 31\n502300 H 06\n602000 C 04\n602100 # hangup\n")
wire_logs["two_runs_discarded"] = (b"0 # line /dev/pts/1\r\n10 H 41 44 47 53\r\n20 C 4F\r\n"
                                   b"30 # discarded 2 bytes\r\n0 # line /dev/pts/1\r\n5 H 41\r\n9 C 4f\r\n")
wire_logs["club_trace_headers"] = (b"0 # run 2026-12-13 09:15:02 +0000\n0 # program kordlink 1.0 on Linux 6.1.0\n"
                                   b"0 # command kordlink 1 GR out.txt\n0 # qt: a remark\n"
                                   b"5 # line /dev/ttyUSB0 9600 8N2 raw, kordlink\n6 # open /dev/ttyUSB0 9600 8N2 raw\n"
                                   b"10 H 41 44 47 53\n3000 C 4F\n9000 # read failed: hung up\n9500 # exit 6\n"
                                   b"0 # run 2026-12-13 09:20:44 +0000\n0 # program orvelle 1.0 on Windows 10.0.19045\n"
                                   b"0 # command orvelle P1100RACE1\n8 # line COM1 9600,n,8,1 handshaking 0, orvelle\n"
                                   b"9 H 02 81\n20 C 15\n30 # line failed: hung up\n")

scenarios = {}
for path in sorted(glob.glob(os.path.join(ROOT, "sim/talvix/scenarios/*.scn"))):
    with open(path, "rb") as f:
        scenarios["talvix_" + os.path.basename(path)[:-4]] = b"\x00" + f.read()
with open(os.path.join(ROOT, "orvelle/tests/race/scenario"), "rb") as f:
    scenarios["fenmar_recorded"] = b"\x01" + f.read()
scenarios["fenmar_split_and_delays"] = (b"\x01answer 15\nanswer none\nanswer 06\nrecord \"0001\" 00 0D | D8\n"
                                        b"delay 5\nrecord-delay 20\ndribble 1\nsplit-pause 400\nhangup\n")
scenarios["fenmar_comment_in_quotes"] = b"\x01record \"a # b\" # a comment\nsilent\n"

for folder, seeds in (("clock_side", clock), ("input_files", inputs), ("race_read", races),
                      ("start_and_hex", texts), ("wire_log", wire_logs), ("scenarios", scenarios)):
    os.makedirs(os.path.join(HERE, "corpus", folder), exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(HERE, "corpus", folder, name), "wb") as f:
            f.write(data)
