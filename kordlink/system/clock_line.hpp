// The line a Talvix clock talks on, as the serial layer opens it: the clock's
// settings (talvix_line.hpp), DTR and RTS off, and a one-byte read or write
// given up after the serial layer's serial::kByteTimeoutMs.
#pragma once

#include "link.hpp"
#include "platform.hpp"
#include "port_names.hpp"
#include "serial_port.hpp"
#include "system_files.hpp"
#include "talvix_line.hpp"

#include <string>

namespace kord {

inline serial::OpenRequest clockLine()
{
    serial::OpenRequest request;
    request.settings = kTalvixLine;
    request.modemLines = serial::ModemLines::Off;
    return request;
}

// A platform whose line is the serial layer's port, opened as the clock
// wants it; each system adds how it names the port, pauses, keys and console.
class SerialPlatform : public Platform {
public:
    LineOpen openLine(char portDigit) override { return port_.open(device(portDigit), clockLine()); }
    void closeLine() override { port_.close(); }
    bool lineHeld() const override { return port_.isOpen(); }
    LineTrouble lineTrouble() const override { return port_.trouble(); }
    LineRead readByte(std::uint8_t& byte) override { return port_.readByte(byte); }
    bool writeByte(std::uint8_t byte) override { return port_.writeByte(byte); }
    Files& files() override { return systemFiles(); }

protected:
    // The device COMn stands for: the one KORDLINK_COMn names, or the system's own.
    static std::string device(char portDigit)
    {
        return serial::devicePath(kPortVariablePrefix, portDigit - '0');
    }

    serial::Port port_;
};

} // namespace kord
