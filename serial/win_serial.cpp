/*
 * Opens a numbered COM port for exclusive read and write, overlapped if asked, and sets its frame
 * on top of the port's current state; the adjust callback can change further DCB fields before
 * they are applied.
 */
#include "win_serial.hpp"

#include <cstdio>

namespace winserial {

HANDLE openPort(int number, bool overlapped)
{
    // A number outside 1 to 255 returns the invalid handle without calling CreateFileA, so the
    // caller has one value to test for failure.
    if (number < 1 || number > 255)
        return INVALID_HANDLE_VALUE;
    // The device name also reaches COM10 and above.
    char name[16];
    std::snprintf(name, sizeof name, "\\\\.\\COM%d", number);
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       overlapped ? FILE_FLAG_OVERLAPPED : FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool applyFrame(HANDLE port, const Frame& frame, const std::function<void(DCB&)>& adjust)
{
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    if (!GetCommState(port, &dcb))
        return false;
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = frame.baud;
    dcb.ByteSize = frame.dataBits;
    dcb.Parity = frame.parity;
    dcb.StopBits = frame.stopBits;
    dcb.fBinary = TRUE;
    dcb.fParity = frame.parity != NOPARITY;
    if (adjust)
        adjust(dcb);
    return SetCommState(port, &dcb) != 0;
}

} // namespace winserial
