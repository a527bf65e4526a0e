// The program's conversation with the clock on the serial line, shared by
// the two operations of the window: the line set-up, the waits, sending and
// receiving. What it holds between steps is its state; an operation changes
// it only through the calls here.
#pragma once

#include "bytes.hpp"
#include "display.hpp"
#include "line.hpp"
#include "line_settings.hpp"
#include "op.hpp"
#include "step.hpp"
#include "waits.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

struct LineState {
    std::int16_t portNumber = 0;
    std::int16_t readDelay = 0; // ms a receive waits before it takes
    Bytes receivedText;
    std::string lastByteHex; // the last byte received, as the window shows it
    Bytes transmitText = ".";
};

class LineSession {
public:
    // ending is the program's own flag: once true, every wait ends at once
    // with Ending.
    LineSession(Line& line, Waits& waits, Display& display, const bool& ending)
        : line(line), waits(waits), display(display), ending(ending)
    {}

    const LineState& state() const { return state_; }
    void usePort(std::int16_t port) { state_.portNumber = port; }
    void useReadDelay(std::int16_t ms) { state_.readDelay = ms; }
    // The bytes sent next, shown in the transmit field.
    void setTransmitText(Bytes text);

    // "COM1 (/dev/ttyS0)": the port of portNumber and its device.
    std::string portName() const;

    // The hidden fields of the line settings, read once as they are typed:
    // what the line will be opened with, or why it cannot be.
    void typeSettings(std::string_view text);
    void typeHandshaking(std::string_view text);

    // Ends once ms milliseconds have passed; 0 or less ends at once.
    Op<Result> WaitMilliseconds(std::int32_t ms);
    // Sends the bytes and ends once they are on the wire; a line that does
    // not drain in time is a line failure.
    Op<Result> SendText(Bytes text);
    // Waits readDelay ms, then takes everything received. NothingReceived,
    // with the read-error message shown, when nothing had arrived.
    Op<Result> ReceiveText();
    // Ends once the line has bytes to take, the deadline passes, the line
    // fails or the program ends: a silent clock costs nothing in between. A
    // failed line is left for the next take to report.
    Op<Result> waitForBytesUntil(std::int64_t deadline);
    // Takes every byte waiting into receivedText, after what it holds when
    // adding, and shows it.
    Result take(bool adding);
    // The line failed: why, in the line's words after what.
    Result lineFailed(const std::string& what);

    // Line set-up from portNumber and the stored settings, then open; only
    // when the line is closed.
    Result OpenLine();
    // What was handed to the line goes out on the wire first, within the
    // bound a send has, then the line is let go.
    Op<void> CloseLine();
    bool lineOpen() const { return line.isOpen(); }
    bool isEnding() const { return ending; }
    std::int64_t nowMs() { return waits.nowMs(); }

    Line& line;

private:
    // Ends once every byte handed over is on the wire: Ok, LineFailed after
    // the bound for bytes bytes, or Ending when stopOnEnding.
    Op<Result> waitUntilSent(std::size_t bytes, bool stopOnEnding);

    Waits& waits;
    Display& display;
    const bool& ending;
    LineState state_;

    // The line set-up as the hidden fields last said it ("9600,n,8,1", "0").
    std::optional<serial::LineSettings> settings_ = serial::LineSettings{};
    std::optional<serial::Handshake> handshake_ = serial::Handshake::None;
    std::string settingsRefusal_;    // why the settings text was refused
    std::string handshakingRefusal_; // why the handshaking text was refused
};

} // namespace orv
