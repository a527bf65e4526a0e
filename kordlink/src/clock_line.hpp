// The line a Talvix clock talks on, as the serial layer opens it: 9600 baud,
// 8 data bits, no parity, 2 stop bits, DTR and RTS off, and a one-byte read or
// write given up after 200 ms.
#pragma once

#include "link.hpp"
#include "platform.hpp"
#include "port_names.hpp"
#include "serial_port.hpp"

#include <string>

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

// A platform whose line is the serial layer's port, opened as the clock
// wants it; each system adds how it names the port, pauses, keys and console.
class SerialPlatform : public Platform {
public:
    LineOpen openLine(char portDigit) override
    {
        return fromOpened(port_.open(device(portDigit), clockLine()));
    }
    void closeLine() override { port_.close(); }
    bool lineHeld() const override { return port_.isOpen(); }
    LineTrouble lineTrouble() const override { return port_.trouble(); }
    LineRead readByte(std::uint8_t& byte) override { return fromRead(port_.readByte(byte)); }
    bool writeByte(std::uint8_t byte) override { return port_.writeByte(byte); }

protected:
    // The device COMn stands for: the one KORDLINK_COMn names, or the system's own.
    static std::string device(char portDigit) { return serial::devicePath("KORDLINK", portDigit - '0'); }

    serial::Port port_;
};

} // namespace kord
