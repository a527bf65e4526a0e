#!/usr/bin/env python3
"""Prints the resource types a Windows executable carries (ICON, GROUP_ICON,
VERSION...) and the strings of its version resource, one per line."""
import struct
import sys

NAMES = {3: "ICON", 14: "GROUP_ICON", 16: "VERSION", 24: "MANIFEST"}

data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
if data[pe:pe + 4] != b"PE\0\0":
    sys.exit("not a PE file")
sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
table = pe + 24 + optional_size
for i in range(sections):
    name, _, virtual, _, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
    if name.rstrip(b"\0") == b".rsrc":
        break
else:
    sys.exit("no resources")
named, ids = struct.unpack_from("<12xHH", data, raw)
for n in range(named + ids):
    type_id, _ = struct.unpack_from("<II", data, raw + 16 + 8 * n)
    if not type_id & 0x80000000:
        print("type", NAMES.get(type_id, type_id))

# The version strings are UTF-16 pairs of key and value in StringFileInfo.
for key in ("FileDescription", "FileVersion", "LegalCopyright", "OriginalFilename", "ProductVersion"):
    encoded = key.encode("utf-16-le") + b"\0\0"
    at = data.find(encoded)
    if at < 0:
        continue
    at += len(encoded)
    at = (at + 3) & ~3  # values start on a 32-bit boundary
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    print(key, "=", data[at:end].decode("utf-16-le"))
