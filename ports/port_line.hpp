// The one place where clock-ports opens a serial port: open without becoming
// its controlling terminal, the lock every driver takes, the line settings of
// the Talvix clock, and single bytes each way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ports {

enum class Lock { Taken, HeldElsewhere, Failed };

class PortLine {
public:
    PortLine() = default;
    ~PortLine() { close(); }
    PortLine(const PortLine&) = delete;
    PortLine& operator=(const PortLine&) = delete;

    // False with the system's error number in error() when it cannot be opened.
    bool open(const std::string& device);
    // The lock kordlink and orvelle take: held by another program, it is theirs.
    Lock lock();
    // 9600 baud, 8 data bits, no parity, 2 stop bits, raw, DTR and RTS off,
    // and nothing left from before in the input.
    bool configure();
    bool writeByte(std::uint8_t byte);
    // A byte, or nothing once timeoutMs passed without one.
    std::optional<std::uint8_t> readByte(int timeoutMs);
    void pauseMs(int ms);
    void close();
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

} // namespace ports
