// Module variables and procedures shared by the two operations of the window:
// waiting, the line set-up, talking on the line and appending to the race
// output file.
#pragma once

#include "bytes.hpp"
#include "display.hpp"
#include "files.hpp"
#include "line.hpp"
#include "line_settings.hpp"
#include "pause.hpp"
#include "step.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orv {

class Globals {
public:
    // ending is the program's own flag: once true, every wait returns Ending.
    Globals(Line& line, Pause& pause, Files& files, Display& display, const bool& ending)
        : line(line), pause(pause), files(files), display(display), ending(ending)
    {}

    std::int16_t portNumber = 0;
    std::int16_t readDelay = 0;
    Bytes receivedText;
    std::string lastByteHex;
    std::string outputPath;
    std::string logPath;
    // The transmit field: the bytes that are sent next.
    Bytes transmitText = ".";

    // Why the last step that failed did so, naming the port or the file.
    const std::string& failure() const { return failure_; }
    // A step fails for why: kept for the report, and how is returned.
    [[nodiscard]] Step failed(Step how, std::string why)
    {
        failure_ = std::move(why);
        return how;
    }

    // "COM1 (/dev/ttyS0)": the port of portNumber and its device.
    std::string portName() const;

    // The hidden fields of the line settings, read once as they are typed:
    // what the line will be opened with, or why it cannot be.
    void typeSettings(std::string_view text);
    void typeHandshaking(std::string_view text);

    // Returns once ms milliseconds have passed; window events are handled
    // meanwhile. 0 or less returns at once without handling any.
    [[nodiscard]] Step WaitMilliseconds(std::int32_t ms);
    // Sends the bytes and returns once they are on the wire; a line that does
    // not drain in time is a line failure.
    [[nodiscard]] Step SendText(const Bytes& text);
    // Waits readDelay ms, then takes everything received. NothingReceived, with
    // the read-error message shown, when nothing had arrived.
    [[nodiscard]] Step ReceiveText();
    // Sleeps until the line has bytes to take, the deadline passes, the line
    // fails or the program ends: a silent clock wakes nothing in between. A
    // failed line is left for the next take to report.
    [[nodiscard]] Step waitForBytesUntil(std::int64_t deadline);
    // Takes every byte waiting into receivedText, after what it holds when
    // adding, and shows it.
    [[nodiscard]] Step take(bool adding);
    // The line failed: failure says why, in the line's words after what.
    [[nodiscard]] Step lineFailed(const std::string& what);
    // Appends receivedText and CR LF to the race file this read created at
    // outputPath. Ok only when the whole line is on disk.
    [[nodiscard]] Step AppendRecord();

    // Line set-up from portNumber and the stored settings, then open; only
    // when the line is closed.
    [[nodiscard]] Step OpenLine();
    // What was handed to the line goes out on the wire first, within the
    // bound a send has, even when the program is ending.
    void CloseLine();
    bool lineOpen() const { return line.isOpen(); }
    bool isEnding() const { return ending; }

    Line& line;
    Pause& pause;
    Files& files;
    Display& display;

private:
    // Waits until every byte handed over is on the wire: Ok, LineFailed
    // after the bound for bytes bytes, or Ending when stopOnEnding.
    Step waitUntilSent(std::size_t bytes, bool stopOnEnding);
    const bool& ending;
    std::string failure_;

    // The line set-up as the hidden fields last said it ("9600,n,8,1", "0").
    std::optional<serial::LineSettings> settings_ = serial::LineSettings{};
    std::optional<serial::Handshake> handshake_ = serial::Handshake::None;
    std::string settingsRefusal_;    // why the settings text was refused
    std::string handshakingRefusal_; // why the handshaking text was refused
};

} // namespace orv
