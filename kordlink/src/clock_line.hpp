// The line a Talvix clock talks on, as the serial layer opens it: 9600 baud,
// 8 data bits, no parity, 2 stop bits, DTR and RTS off, and a one-byte read or
// write given up after 200 ms.
#pragma once

#include "link.hpp"
#include "platform.hpp"
#include "serial_port.hpp"

namespace kord {

inline serial::OpenRequest clockLine()
{
    serial::OpenRequest request;
    request.settings = {9600, serial::Parity::None, 8, serial::StopBits::Two};
    request.modemLines = serial::ModemLines::Off;
    request.readTimeoutMs = kReadTimeoutMs;
    request.writeTimeoutMs = kWriteTimeoutMs;
    return request;
}

inline LineOpen fromOpened(serial::Opened opened)
{
    switch (opened) {
    case serial::Opened::Configured: return LineOpen::Configured;
    case serial::Opened::Unsettled: return LineOpen::Unsettled;
    case serial::Opened::Failed: break;
    }
    return LineOpen::Failed;
}

inline LineRead fromRead(serial::Read read)
{
    switch (read) {
    case serial::Read::Byte: return LineRead::Byte;
    case serial::Read::TimedOut: return LineRead::TimedOut;
    case serial::Read::Failed: break;
    }
    return LineRead::Failed;
}

} // namespace kord
