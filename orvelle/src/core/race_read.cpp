#include "race_read.hpp"

#include "texts.hpp"

#include <optional>

namespace orv {

namespace {

const Bytes raceReadCommand("\x02\x81\x57\xD8\x80\x03", 6);
const Bytes ack(1, '\x06');
constexpr char endMark = '\x04';

// lastByteHex read as a decimal number; empty when it is not one.
std::optional<int> decimalValue(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Sleeps until the line has bytes to take, the deadline passes, the line
// fails or the program ends: a silent clock wakes nothing in between. A
// failed line is left for the next take to report.
Step waitForBytes(Globals& g, std::int64_t deadline)
{
    for (;;) {
        if (g.isEnding())
            return Step::Ending;
        const std::optional<int> waiting = g.line.bytesWaiting();
        const std::int64_t left = deadline - g.pause.nowMs();
        if (!waiting || *waiting > 0 || left <= 0)
            return Step::Ok;
        g.pause.waitUpTo(left);
    }
}

} // namespace

ExitStatus RaceRead::run(const std::string& startArgument)
{
    const std::optional<StartArgument> arg = parseStartArgument(startArgument);
    if (!arg) {
        dialogs.messageBox(texts::systemError);
        return ExitStatus::StartArgumentRefused;
    }

    Files& files = g.files;
    const std::string folder = files.join(files.driveC(), arg->folder);
    g.outputPath = files.join(folder, "FEN4X.TXT");
    if (files.exists(g.outputPath) && !files.remove(g.outputPath))
        return failure({ExitStatus::OldFilesNotDeleted, texts::outputNotDeleted});
    g.logPath = files.join(folder, "FENLOG.TXT");
    if (files.exists(g.logPath) && !files.remove(g.logPath))
        return failure({ExitStatus::OldFilesNotDeleted, texts::logNotDeleted});

    g.readDelay = arg->readDelay;
    g.portNumber = arg->port;
    g.transmitText = raceReadCommand;
    display.showTransmit(g.transmitText);

    if (g.OpenLine() != Step::Ok)
        return failure({ExitStatus::LineSetUpFailed, texts::lineFailure});
    return fromOpenLine(*arg);
}

ExitStatus RaceRead::fromOpenLine(const StartArgument& arg)
{
    Step step = g.WaitMilliseconds(timing.settleMs);
    if (step == Step::Ok && g.lineOpen())
        step = settleAnswer(arg);
    if (step == Step::Ok) {
        display.showReceived({});
        step = ReadRecords();
    }
    switch (step) {
    case Step::Ok: break;
    case Step::Ending: return ExitStatus::EndedByTheUser;
    case Step::RecordNotStored: return failure({ExitStatus::RecordNotStored, texts::fileFailure});
    case Step::NothingReceived:
    case Step::LineFailed:
        return failure({nakLimitReached ? ExitStatus::NakLimitReached : ExitStatus::ClockSilentOrLineLost,
                        texts::lineFailure});
    }
    g.CloseLine();
    display.showStatus(texts::done);
    if (g.WaitMilliseconds(timing.endPauseMs) == Step::Ending)
        return ExitStatus::EndedByTheUser;
    return ExitStatus::Complete;
}

// The last byte of the answer decides: NAK (hex 15) asks for the command
// again, a last byte written with digits only lets the records come,
// anything else is no answer.
Step RaceRead::settleAnswer(const StartArgument& arg)
{
    if (const Step s = g.SendText(g.transmitText); s != Step::Ok)
        return s;
    g.readDelay = static_cast<std::int16_t>(timing.handshakeDelayMs);
    int resends = 0;
    for (;;) {
        // Nothing received leaves the byte seen last to decide.
        const Step received = g.ReceiveText();
        if (received != Step::Ok && received != Step::NothingReceived)
            return received;
        const std::optional<int> last = decimalValue(g.lastByteHex);
        if (!last)
            return Step::LineFailed; // no usable answer to the command
        if (*last != 15)
            break;
        if (++resends > timing.maxResends) {
            nakLimitReached = true; // the clock keeps refusing the command
            return Step::LineFailed;
        }
        if (const Step s = g.SendText(g.transmitText); s != Step::Ok)
            return s;
    }
    if (const Step s = g.SendText(ack); s != Step::Ok)
        return s;
    g.readDelay = arg.readDelay;
    return Step::Ok;
}

// Takes the next transmission. A wait that ends with nothing received is
// waited again, so that no transmission is taken twice, once the line has
// something; a clock silent past the limit has failed.
Step RaceRead::takeNext()
{
    const std::int64_t silentSince = g.pause.nowMs();
    for (;;) {
        const Step received = g.ReceiveText();
        if (received != Step::NothingReceived)
            return received;
        if (g.pause.nowMs() - silentSince >= timing.silenceLimitMs)
            return Step::LineFailed;
        if (const Step s = g.WaitMilliseconds(timing.retryPauseMs); s != Step::Ok)
            return s;
        if (const Step s = waitForBytes(g, silentSince + timing.silenceLimitMs); s != Step::Ok)
            return s;
    }
}

Step RaceRead::ReadRecords()
{
    if (const Step s = takeNext(); s != Step::Ok)
        return s;
    if (g.receivedText.empty() || g.receivedText.front() == endMark)
        return Step::Ok;
    for (int count = 0; count <= 1000; ++count) {
        if (g.receivedText.empty() || g.receivedText.front() == endMark)
            return Step::Ok;
        // A record is acknowledged only once it is on disk.
        if (const Step s = g.AppendRecord(); s != Step::Ok)
            return s;
        if (const Step s = g.SendText(ack); s != Step::Ok)
            return s;
        if (const Step s = takeNext(); s != Step::Ok)
            return s;
    }
    return Step::Ok;
}

// The failure path: the message stays a while, then the line is closed.
ExitStatus RaceRead::failure(Failure f)
{
    display.showStatus(f.message);
    if (g.WaitMilliseconds(timing.failurePauseMs) == Step::Ending)
        return ExitStatus::EndedByTheUser;
    g.CloseLine();
    return f.status;
}

} // namespace orv
