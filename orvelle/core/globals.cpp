/*
 * The shared steps on the line and the race file. Waits are split into calls on the pause object
 * so that the ending flag is checked between them. Sends are followed until the line reports
 * nothing pending and has drained. Takes replace or extend receivedText and refresh the display. A
 * failing step stores its reason through failed and returns its Step. The hidden settings fields
 * are parsed when typed, so OpenLine only uses, or reports, what was stored then.
 */
#include "globals.hpp"

#include "texts.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace orv {

namespace {

// The hidden field's text read as a signed 32-bit whole number; blanks
// around it are allowed, as in a typed field.
std::optional<std::int32_t> wholeNumber(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // std::from_chars takes a minus sign but not a plus, so the plus is dropped here. "+12" gives
    // 12, while " 7x" is refused because end stops before the x.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::string Globals::portName() const
{
    return "COM" + std::to_string(portNumber) + " (" + line.deviceFor(portNumber) + ")";
}

Step Globals::lineFailed(const std::string& what)
{
    const std::string why = line.lastError();
    return failed(Step::LineFailed, portName() + ": " + what + (why.empty() ? "" : ": " + why));
}

Step Globals::WaitMilliseconds(std::int32_t ms)
{
    if (ending)
        return Step::Ending;
    if (ms <= 0)
        return Step::Ok;
    // The deadline is fixed once, so a waitUpTo that returns early just loops on what is left, and
    // ending is checked after each return.
    const std::int64_t deadline = pause.nowMs() + ms;
    for (;;) {
        const std::int64_t left = deadline - pause.nowMs();
        if (left <= 0 || ending)
            break;
        pause.waitUpTo(left);
    }
    return ending ? Step::Ending : Step::Ok;
}

Step Globals::SendText(const Bytes& text)
{
    if (!line.write(text))
        return lineFailed("cannot send");
    // Window events get one turn before the wait, so ending is checked after the window has had
    // its chance to set it.
    pause.handleEvents();
    if (ending)
        return Step::Ending;
    return waitUntilSent(text.size(), true);
}

Step Globals::waitUntilSent(std::size_t bytes, bool stopOnEnding)
{
    // A line held back by handshaking would never drain: allow a few seconds
    // plus twice the time the bytes need at the line's speed.
    const auto limit = 3000 + static_cast<std::int64_t>(
                                  std::ceil(2000.0 * static_cast<double>(bytes) / line.bytesPerSecond()));
    const std::int64_t deadline = pause.nowMs() + limit;
    for (;;) {
        if (ending && stopOnEnding)
            return Step::Ending;
        const std::optional<int> pending = line.bytesToSend();
        if (!pending)
            return lineFailed("cannot send");
        if (*pending == 0)
            break;
        const std::int64_t left = deadline - pause.nowMs();
        if (left <= 0) {
            return failed(Step::LineFailed, portName() + ": " + std::to_string(*pending) +
                                                " bytes not sent within " + std::to_string(limit) +
                                                " ms; is the line held back by handshaking?");
        }
        // No single wait is longer than 100 ms, so the pending count and ending are polled at
        // least ten times a second.
        pause.waitUpTo(std::min<std::int64_t>(left, 100));
    }
    // Empty buffers are not yet bytes on the wire: the system may still
    // hold them.
    return line.drain() ? Step::Ok : lineFailed("cannot drain");
}

Step Globals::ReceiveText()
{
    if (WaitMilliseconds(readDelay) == Step::Ending)
        return Step::Ending;
    const std::optional<int> waiting = line.bytesWaiting();
    if (!waiting)
        return lineFailed("cannot receive");
    // A negative count is treated like zero: nothing received.
    if (*waiting < 1) {
        display.showReceivedMessage(texts::readError);
        return Step::NothingReceived;
    }
    return take(false);
}

Step Globals::take(bool adding)
{
    std::optional<Bytes> taken = line.takeAll();
    if (!taken)
        return lineFailed("cannot receive");
    if (adding)
        receivedText += *taken;
    else
        receivedText = std::move(*taken);
    display.showReceived(receivedText);
    // The last byte's text, as a walk over every byte leaves it: the walk
    // itself would cost a record taken piece by piece the square of its size.
    if (!receivedText.empty())
        lastByteHex = hexText(static_cast<unsigned char>(receivedText.back()));
    // When receivedText is empty, lastByteHex keeps its earlier text, and that is shown again.
    display.showLastByteHex(lastByteHex);
    return Step::Ok;
}

Step Globals::waitForBytesUntil(std::int64_t deadline)
{
    for (;;) {
        if (ending)
            return Step::Ending;
        const std::optional<int> waiting = line.bytesWaiting();
        const std::int64_t left = deadline - pause.nowMs();
        // waitForBytesUpTo may return without bytes; the loop then rechecks the count and the
        // deadline and sleeps again for what is left.
        if (!waiting || *waiting > 0 || left <= 0)
            return Step::Ok;
        pause.waitForBytesUpTo(left);
    }
}

Step Globals::AppendRecord()
{
    // The record and its CR LF go in one append, so the file never holds a record without its line
    // end.
    if (files.appendToRaceFile(receivedText + "\r\n"))
        return Step::Ok;
    return failed(Step::RecordNotStored, "cannot write to " + outputPath + ": " + files.lastError());
}

void Globals::typeSettings(std::string_view text)
{
    std::string why;
    settings_ = serial::parseLineSettings(text, why);
    // A refused text clears settings_, so OpenLine refuses to open the line until a later text is
    // accepted; the reason is kept for that report.
    settingsRefusal_ = settings_ ? "" : "settings \"" + std::string(text) + "\" refused: " + why;
}

void Globals::typeHandshaking(std::string_view text)
{
    const std::optional<std::int32_t> mode = wholeNumber(text);
    handshake_ = mode ? serial::handshakeFor(*mode) : std::nullopt;
    // There are three outcomes. A known mode clears the reason. A number the line does not know is
    // refused by its value. Anything that is not a 32-bit number, such as "x", is refused as text.
    handshakingRefusal_ = handshake_ ? ""
                          : mode     ? "handshaking " + std::to_string(*mode) + " is no mode the line knows"
                                     : "handshaking \"" + std::string(text) + "\" is not a number";
}

Step Globals::OpenLine()
{
    if (line.isOpen())
        return Step::Ok;
    // When both texts were refused, only the settings' reason is reported.
    if (!settings_ || !handshake_)
        return failed(Step::LineFailed,
                      portName() + ": " + (settings_ ? handshakingRefusal_ : settingsRefusal_));
    return line.open(portNumber, *settings_, *handshake_) ? Step::Ok : lineFailed("cannot open");
}

void Globals::CloseLine()
{
    if (!line.isOpen())
        return;
    const std::optional<int> pending = line.bytesToSend();
    // A failed or negative count counts as zero bytes, which leaves the bare 3000 ms bound. With
    // stopOnEnding false the wait goes on even while ending, and the line is closed whatever the
    // wait returned.
    static_cast<void>(waitUntilSent(static_cast<std::size_t>(std::max(pending.value_or(0), 0)), false));
    line.close();
}

} // namespace orv
