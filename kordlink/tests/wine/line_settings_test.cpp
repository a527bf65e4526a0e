// The line as kordlink leaves it, read back through the system: the clock's
// settings applied and every other setting kept as the port had it. Run with
// COM1 leading to a pseudo-terminal; prints each failed check and ends with 1
// when there was one. (Wine does not refuse a second open of a port held
// without sharing, so that part of the open is not checked here.)
#include "platform_system.hpp"

#include <windows.h>

#include <cstdio>

namespace {

int failures = 0;

void check(bool ok, const char* what, unsigned long got)
{
    if (!ok) {
        std::printf("failed: %s (got %lu)\n", what, got);
        ++failures;
    }
}

HANDLE openPort()
{
    return CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

} // namespace

int main()
{
    // Settings that differ from the clock's in every field it sets, and flow
    // control that kordlink must leave alone.
    HANDLE port = openPort();
    if (port == INVALID_HANDLE_VALUE) {
        std::printf("failed: COM1 does not open (error %lu)\n", GetLastError());
        return 1;
    }
    DCB before{};
    before.DCBlength = sizeof before;
    GetCommState(port, &before);
    before.BaudRate = 1200;
    before.ByteSize = 7;
    before.Parity = EVENPARITY;
    before.StopBits = ONESTOPBIT;
    before.fParity = 1;
    before.fOutX = 1;
    before.fInX = 1;
    check(SetCommState(port, &before) != 0, "the port takes other settings first", GetLastError());
    GetCommState(port, &before); // as the port reports them back
    CloseHandle(port);
    check(before.BaudRate == 1200 && before.fOutX == 1 && before.fInX == 1,
          "the port reports the other settings", before.BaudRate);

    auto platform = kord::makeSystemPlatform();
    const kord::LineOpen opened = platform->openLine('1');
    check(opened == kord::LineOpen::Configured, "the line opens configured",
          static_cast<unsigned long>(opened));

    platform->closeLine();
    port = openPort();
    check(port != INVALID_HANDLE_VALUE, "the port opens again once released", GetLastError());
    DCB after{};
    after.DCBlength = sizeof after;
    check(GetCommState(port, &after) != 0, "the settings read back", GetLastError());
    CloseHandle(port);

    check(after.BaudRate == 9600, "9600 baud", after.BaudRate);
    check(after.ByteSize == 8, "8 data bits", after.ByteSize);
    check(after.Parity == NOPARITY, "no parity", after.Parity);
    check(after.StopBits == TWOSTOPBITS, "2 stop bits", after.StopBits);
    check(after.fParity == 0, "no parity checking", after.fParity);
    check(after.fBinary == 1, "binary", after.fBinary);
    // DTR and RTS read back as on from a pseudo-terminal whatever was asked.
    check(after.fOutX == before.fOutX, "XON/XOFF on output kept", after.fOutX);
    check(after.fInX == before.fInX, "XON/XOFF on input kept", after.fInX);
    check(after.fOutxCtsFlow == before.fOutxCtsFlow, "CTS flow control kept", after.fOutxCtsFlow);
    check(after.XonChar == before.XonChar && after.XoffChar == before.XoffChar,
          "XON and XOFF characters kept", after.XonChar);
    return failures == 0 ? 0 : 1;
}
