#!/usr/bin/env python3
"""Fails unless every Windows executable named starts on Windows 7.

Reads each file's PE header and its import and delay-import tables:
- the subsystem and OS versions the header asks for are at most 6.1 (Windows 7
  refuses to start a program that asks for more);
- every DLL is one that Windows 7 ships (no API sets, no Universal CRT, no
  runtime DLL of the compiler);
- every function is imported by name and is on the list of functions checked
  for Windows 7 (win7_functions.txt beside this script); one that came with
  Windows 8 or later is named as such.

Usage: win_imports.py EXE...   (prints one line per file; exit status 1 on a fault)
"""
import os
import struct
import sys

WINDOWS_7 = (6, 1)

# The system DLLs the programs may use; each is on every Windows 7.
ALLOWED_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "winmm.dll", "msvcrt.dll",
                "comctl32.dll", "comdlg32.dll", "shell32.dll", "ole32.dll", "ws2_32.dll", "setupapi.dll"}

def checked_functions():
    """(dll, function) pairs known to be on Windows 7, DLL names in lower case."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "win7_functions.txt")
    with open(path) as listing:
        return {tuple(line.split()) for line in listing if line.strip() and not line.startswith("#")}


# Functions of those DLLs that Windows 7 does not have, with the Windows that
# brought them: what a newer SDK header or a newer mingw-w64 runtime would
# silently start importing, named as such.
NEWER = {
    # kernel32
    "AddDllDirectory": "8", "RemoveDllDirectory": "8", "SetDefaultDllDirectories": "8",
    "CopyFile2": "8", "CreateFile2": "8", "CreateFileMappingFromApp": "8",
    "GetCurrentThreadStackLimits": "8", "GetFirmwareType": "8", "GetOverlappedResultEx": "8",
    "GetProcessMitigationPolicy": "8", "SetProcessMitigationPolicy": "8",
    "GetSystemTimePreciseAsFileTime": "8", "GetThreadInformation": "8", "SetThreadInformation": "8",
    "GetProcessInformation": "8", "SetProcessInformation": "8", "PrefetchVirtualMemory": "8",
    "GetCurrentPackageId": "8", "GetCurrentPackageFullName": "8",
    "GetPackageFamilyName": "8", "MapViewOfFileFromApp": "8", "VirtualAllocFromApp": "10",
    "GetThreadDescription": "10", "SetThreadDescription": "10", "QueryUnbiasedInterruptTimePrecise": "10",
    "GetSystemCpuSetInformation": "10", "SetThreadSelectedCpuSets": "10", "CreatePseudoConsole": "10",
    "ResizePseudoConsole": "10", "ClosePseudoConsole": "10", "GetTempPath2A": "11", "GetTempPath2W": "11",
    "WaitOnAddress": "8", "WakeByAddressSingle": "8", "WakeByAddressAll": "8",
    "DiscardVirtualMemory": "8.1", "OfferVirtualMemory": "8.1", "ReclaimVirtualMemory": "8.1",
    "VirtualAlloc2": "10", "MapViewOfFile3": "10",
    # user32
    "AdjustWindowRectExForDpi": "10", "AreDpiAwarenessContextsEqual": "10", "EnableNonClientDpiScaling": "10",
    "GetAwarenessFromDpiAwarenessContext": "10", "GetDpiForSystem": "10", "GetDpiForWindow": "10",
    "GetSystemMetricsForDpi": "10", "GetThreadDpiAwarenessContext": "10", "GetWindowDpiAwarenessContext": "10",
    "SetProcessDpiAwarenessContext": "10", "SetThreadDpiAwarenessContext": "10",
    "SystemParametersInfoForDpi": "10", "GetDpiFromDpiAwarenessContext": "10",
    "LogicalToPhysicalPointForPerMonitorDPI": "8.1", "PhysicalToLogicalPointForPerMonitorDPI": "8.1",
    "EnableMouseInPointer": "8", "GetPointerInfo": "8", "GetPointerType": "8", "GetPointerFrameInfo": "8",
    "RegisterPointerInputTarget": "8", "InjectTouchInput": "8", "InitializeTouchInjection": "8",
    "GetCurrentInputMessageSource": "8", "GetDisplayAutoRotationPreferences": "8",
    "SetDisplayAutoRotationPreferences": "8", "IsImmersiveProcess": "8", "GetDpiAwarenessContextForProcess": "10",
}
# Whole DLL families that Windows 7 lacks or has only in part.
REFUSED_DLL_PREFIXES = {
    "api-ms-win-": "an API set (Windows 7 has few of them, most only with later updates)",
    "ext-ms-": "an API set extension (Windows 8 and later)",
    "ucrtbase": "the Universal CRT (not part of Windows 7)",
    "vcruntime": "a compiler runtime DLL that would have to ship beside the program",
    "msvcp": "a compiler runtime DLL that would have to ship beside the program",
    "libstdc++": "a compiler runtime DLL that would have to ship beside the program",
    "libgcc": "a compiler runtime DLL that would have to ship beside the program",
    "libwinpthread": "a compiler runtime DLL that would have to ship beside the program",
}


class PE:
    def __init__(self, path):
        self.data = open(path, "rb").read()
        if self.data[:2] != b"MZ":
            raise ValueError("not a Windows executable")
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections, optional_size = struct.unpack_from("<H12xH", self.data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", self.data, optional)[0]
        if magic not in (0x10B, 0x20B):
            raise ValueError("unknown optional header 0x%x" % magic)
        self.plus = magic == 0x20B
        self.kind = "PE32+" if self.plus else "PE32"
        self.os_version = struct.unpack_from("<HH", self.data, optional + 40)
        self.subsystem_version = struct.unpack_from("<HH", self.data, optional + 48)
        directories = optional + (112 if self.plus else 96)
        self.directory = [struct.unpack_from("<II", self.data, directories + 8 * i) for i in range(16)]
        table = optional + optional_size
        self.sections = [struct.unpack_from("<8xIIII", self.data, table + 40 * i) for i in range(sections)]

    def offset(self, rva):
        for virtual_size, virtual, raw_size, raw in self.sections:
            if virtual <= rva < virtual + max(virtual_size, raw_size):
                return raw + rva - virtual
        raise ValueError("address 0x%x outside every section" % rva)

    def text(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii", "replace")

    def names(self, thunks):
        """The functions of one import name table: names, or '#N' for an ordinal."""
        size, ordinal_flag = (8, 1 << 63) if self.plus else (4, 1 << 31)
        at = self.offset(thunks)
        while True:
            entry = struct.unpack_from("<Q" if self.plus else "<I", self.data, at)[0]
            if entry == 0:
                return
            yield "#%d" % (entry & 0xFFFF) if entry & ordinal_flag else self.text((entry & 0x7FFFFFFF) + 2)
            at += size

    def imports(self):
        """(dll, function) for the import table, then the delay-import table."""
        rva, _ = self.directory[1]
        if rva:
            at = self.offset(rva)
            while True:
                lookup, _, _, name, first = struct.unpack_from("<IIIII", self.data, at)
                if name == 0:
                    break
                dll = self.text(name)
                for function in self.names(lookup or first):
                    yield dll, function
                at += 20
        rva, _ = self.directory[13]
        if rva:
            at = self.offset(rva)
            while True:
                _, name, _, _, lookup = struct.unpack_from("<IIIII", self.data, at)
                if name == 0:
                    break
                dll = self.text(name)
                for function in self.names(lookup):
                    yield dll + " (delayed)", function
                at += 32


def faults(pe, checked):
    found = []
    for what, version in (("subsystem", pe.subsystem_version), ("operating system", pe.os_version)):
        if tuple(version) > WINDOWS_7:
            found.append("asks for %s version %d.%d, above Windows 7's 6.1" % (what, *version))
    seen = set()
    for dll, function in pe.imports():
        plain = dll.split(" ")[0].lower()
        if plain not in seen:
            seen.add(plain)
            why = next((why for prefix, why in REFUSED_DLL_PREFIXES.items() if plain.startswith(prefix)), None)
            if why:
                found.append("imports %s: %s" % (dll, why))
            elif plain not in ALLOWED_DLLS:
                found.append("imports %s, which is not among the system DLLs allowed" % dll)
        if function.startswith("#"):
            found.append("imports %s by ordinal %s: cannot be checked" % (dll, function))
        elif function in NEWER:
            found.append("imports %s from %s: Windows %s and later" % (function, dll, NEWER[function]))
        elif (plain, function) not in checked:
            found.append("imports %s from %s, not among the functions checked for Windows 7 "
                         "(win7_functions.txt: add it once its minimum Windows is known to be 7 or older)" %
                         (function, dll))
    return found


def main(paths):
    if not paths:
        sys.exit(__doc__)
    failed = False
    checked = checked_functions()
    for path in paths:
        try:
            pe = PE(path)
            found = faults(pe, checked)
            count = sum(1 for _ in pe.imports())
        except (OSError, ValueError, struct.error) as error:
            found, count, pe = ["unreadable: %s" % error], 0, None
        if found:
            failed = True
            for fault in found:
                print("%s: %s" % (path, fault))
        else:
            print("%s: %s, subsystem %d.%d, %d imports, all on Windows 7" %
                  (path, pe.kind, *pe.subsystem_version, count))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
