// The Win32 serial port as both drivers open it: COMn by number, held by this
// process alone, and the character frame set on top of what the port had.
#pragma once

#include <windows.h>

#include <functional>

namespace winserial {

struct Frame {
    DWORD baud = 9600;
    BYTE dataBits = 8;
    BYTE parity = NOPARITY;
    BYTE stopBits = ONESTOPBIT;
};

// COMn for reading and writing, shared with no other program; with overlapped,
// every read and write on it runs in the background. INVALID_HANDLE_VALUE when
// the port is missing or held elsewhere.
HANDLE openPort(int number, bool overlapped);

// Sets the frame on the port's current settings, in binary mode, with parity
// checked only when there is parity; adjust changes further fields before
// they are set. False when the port refuses, its settings then unchanged.
bool applyFrame(HANDLE port, const Frame& frame, const std::function<void(DCB&)>& adjust = {});

} // namespace winserial
