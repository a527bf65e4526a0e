// The serial line as the operations use it: set up and open, hand bytes over,
// count and take what arrived, drain, close. The window's line and the tests'
// in-memory line implement it.
#pragma once

#include "bytes.hpp"
#include "line_settings.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

class Line {
public:
    virtual ~Line() = default;

    // Opens COMn with the settings and handshaking given. False when the
    // port cannot be opened or refuses them; the line is then closed.
    [[nodiscard]] virtual bool open(std::int16_t port, const serial::LineSettings& settings,
                                    serial::Handshake handshake) = 0;
    virtual bool isOpen() const = 0;
    // Closing cannot fail; what was not yet taken is discarded.
    virtual void close() = 0;

    // Hands the bytes over and returns before they have all left.
    [[nodiscard]] virtual bool write(const Bytes& bytes) = 0;
    // Bytes handed over and not yet on their way to the wire; empty when the
    // line is not open or has failed.
    virtual std::optional<int> bytesToSend() = 0;
    // Waits until the system has put every byte handed over on the wire.
    // Called once bytesToSend is 0, so it does not wait long.
    [[nodiscard]] virtual bool drain() = 0;

    // Bytes received and not yet taken; empty when the line has failed.
    virtual std::optional<int> bytesWaiting() = 0;
    // Every byte received and not yet taken.
    virtual std::optional<Bytes> takeAll() = 0;

    // Bytes per second the line carries with its settings.
    virtual double bytesPerSecond() const = 0;

    // The device that stands for COMn, as this system names it.
    virtual std::string deviceFor(std::int16_t port) const = 0;
    // Why the last call that failed did so, in the system's words.
    virtual std::string lastError() const = 0;
};

} // namespace orv
