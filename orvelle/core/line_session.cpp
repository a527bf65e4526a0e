#include "line_session.hpp"

#include "texts.hpp"
#include "tr.hpp"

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
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// How long a send may take before the line counts as held back: a few
// seconds plus twice the time the bytes need at the line's speed.
std::int64_t sendLimitMs(std::size_t bytes, double bytesPerSecond)
{
    return 3000 + static_cast<std::int64_t>(std::ceil(2000.0 * static_cast<double>(bytes) / bytesPerSecond));
}

// How often a send looks at the line's buffer while bytes leave: the system
// says when the program's own bytes have gone to it, not when its buffer
// has emptied.
constexpr std::int64_t sendLookMs = 100;

} // namespace

void LineSession::setTransmitText(Bytes text)
{
    state_.transmitText = std::move(text);
    display.showTransmit(state_.transmitText);
}

std::string LineSession::portName() const
{
    return "COM" + std::to_string(state_.portNumber) + " (" + line.deviceFor(state_.portNumber) + ")";
}

Result LineSession::lineFailed(const std::string& what)
{
    const std::string why = line.lastError();
    std::string text = portName();
    text += ": ";
    text += what;
    if (!why.empty())
        text += ": " + why;
    return {Step::LineFailed, std::move(text)};
}

Op<Result> LineSession::WaitMilliseconds(std::int32_t ms)
{
    if (ending)
        co_return Step::Ending;
    const std::int64_t deadline = waits.nowMs() + ms;
    while (!ending && waits.nowMs() < deadline)
        co_await waits.until({deadline});
    co_return ending ? Step::Ending : Step::Ok;
}

Op<Result> LineSession::SendText(Bytes text)
{
    if (ending)
        co_return Step::Ending;
    if (!line.write(text))
        co_return lineFailed(i18n::tr("cannot send"));
    co_return co_await waitUntilSent(text.size(), true);
}

Op<Result> LineSession::waitUntilSent(std::size_t bytes, bool stopOnEnding)
{
    const std::int64_t limit = sendLimitMs(bytes, line.bytesPerSecond());
    const std::int64_t deadline = waits.nowMs() + limit;
    for (;;) {
        if (ending && stopOnEnding)
            co_return Step::Ending;
        const std::optional<int> pending = line.bytesToSend();
        if (!pending)
            co_return lineFailed(i18n::tr("cannot send"));
        if (*pending == 0)
            break;
        const std::int64_t now = waits.nowMs();
        if (now >= deadline) {
            co_return Result{
                Step::LineFailed,
                i18n::tr("%s: %s bytes not sent within %s ms; is the line held back by handshaking?",
                         portName(), std::to_string(*pending), std::to_string(limit))};
        }
        co_await waits.until({std::min(deadline, now + sendLookMs), false, true});
    }
    // Empty buffers are not yet bytes on the wire: the system may still
    // hold them.
    co_return line.drain() ? Result{} : lineFailed(i18n::tr("cannot drain"));
}

Op<Result> LineSession::ReceiveText()
{
    if (const Result waited = co_await WaitMilliseconds(state_.readDelay); waited == Step::Ending)
        co_return waited;
    const std::optional<int> waiting = line.bytesWaiting();
    if (!waiting)
        co_return lineFailed(i18n::tr("cannot receive"));
    if (*waiting < 1) {
        display.showReceivedMessage(texts::readError);
        co_return Step::NothingReceived;
    }
    co_return take(false);
}

Result LineSession::take(bool adding)
{
    std::optional<Bytes> taken = line.takeAll();
    if (!taken)
        return lineFailed(i18n::tr("cannot receive"));
    if (adding)
        state_.receivedText += *taken;
    else
        state_.receivedText = std::move(*taken);
    display.showReceived(state_.receivedText);
    // The last byte's text, as a walk over every byte leaves it: the walk
    // itself would cost a record taken piece by piece the square of its size.
    if (!state_.receivedText.empty())
        state_.lastByteHex = hexText(static_cast<unsigned char>(state_.receivedText.back()));
    display.showLastByteHex(state_.lastByteHex);
    return {};
}

Op<Result> LineSession::waitForBytesUntil(std::int64_t deadline)
{
    for (;;) {
        if (ending)
            co_return Step::Ending;
        const std::optional<int> waiting = line.bytesWaiting();
        if (!waiting || *waiting > 0 || waits.nowMs() >= deadline)
            co_return Step::Ok;
        co_await waits.until({deadline, true});
    }
}

void LineSession::typeSettings(std::string_view text)
{
    std::string why;
    settings_ = serial::parseLineSettings(text, why);
    settingsRefusal_ = settings_ ? "" : i18n::tr("settings \"%s\" refused: %s", text, why);
}

void LineSession::typeHandshaking(std::string_view text)
{
    const std::optional<std::int32_t> mode = wholeNumber(text);
    handshake_ = mode ? serial::handshakeFor(*mode) : std::nullopt;
    handshakingRefusal_ = handshake_ ? ""
                          : mode ? i18n::tr("handshaking %s is no mode the line knows", std::to_string(*mode))
                                 : i18n::tr("handshaking \"%s\" is not a number", text);
}

Result LineSession::OpenLine()
{
    if (line.isOpen())
        return {};
    if (!settings_ || !handshake_)
        return {Step::LineFailed, portName() + ": " + (settings_ ? handshakingRefusal_ : settingsRefusal_)};
    return line.open(state_.portNumber, *settings_, *handshake_) ? Result{}
                                                                 : lineFailed(i18n::tr("cannot open"));
}

Op<void> LineSession::CloseLine()
{
    if (!line.isOpen())
        co_return;
    const std::optional<int> pending = line.bytesToSend();
    static_cast<void>(
        co_await waitUntilSent(static_cast<std::size_t>(std::max(pending.value_or(0), 0)), false));
    line.close();
}

} // namespace orv
