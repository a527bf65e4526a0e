#!/usr/bin/env python3
"""Prints the resource types a Windows executable carries (ICON, GROUP_ICON,
VERSION, MANIFEST...), the strings of its version resource and what its
application manifest asks of Windows, one per line."""
import struct
import sys
import xml.etree.ElementTree as ET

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
for key in ("ProductName", "FileDescription", "FileVersion", "LegalCopyright", "OriginalFilename", "ProductVersion"):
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

# The manifest: the execution level, the systems it is written for, long
# paths and DPI awareness.
SYSTEMS = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10"}
start = data.find(b"<assembly")
if start >= 0:
    manifest = ET.fromstring(data[start:data.find(b"</assembly>", start) + len(b"</assembly>")])
    for element in manifest.iter():
        tag = element.tag.split("}")[-1]
        if tag == "requestedExecutionLevel":
            print("manifest level =", element.get("level"))
        elif tag == "supportedOS":
            print("manifest supportedOS =", SYSTEMS.get(element.get("Id").lower(), element.get("Id")))
        elif tag in ("longPathAware", "dpiAware", "dpiAwareness"):
            print("manifest", tag, "=", element.text.strip())
