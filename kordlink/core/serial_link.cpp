// The byte layer: opening the line and moving single bytes, each write
// followed by its pause, each read polling the Escape key.
#include "link.hpp"

namespace kord {

std::string HexByte(std::uint8_t byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    return {'0', 'x', digits[byte >> 4], digits[byte & 0x0F]};
}

std::string Link::PortName() const
{
    const std::string com = std::string("COM") + portDigit_;
    const std::string path = platform_.linePath(portDigit_);
    return path == com ? com : com + " (" + path + ")";
}

bool Link::OpenPort()
{
    if (platform_.lineHeld())
        platform_.closeLine();
    const LineOpen opened = platform_.openLine(portDigit_);
    settled_ = opened == LineOpen::Configured;
    if (!settled_)
        reportOpen(opened);
    return opened != LineOpen::Failed;
}

void Link::reportOpen(LineOpen opened)
{
    const LineTrouble trouble = platform_.lineTrouble();
    if (opened == LineOpen::Failed) {
        // Ends the command, so it is said once.
        Report("cannot open " + PortName() + ": " + trouble.text());
        return;
    }
    if (unsettledReported_)
        return;
    unsettledReported_ = true;
    // A device that takes no settings still carries the exchange.
    Report(
        PortName() +
        (trouble.fault == LineFault::Unsettled ? " is not a serial line" : " refused the clock's settings") +
        ": " + trouble.text());
}

namespace {
// "2 s", "0.25 s"
std::string seconds(std::uint64_t ms)
{
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += "." + fraction;
    }
    return text + " s";
}
} // namespace

void Link::ReportLoss(const Received& lost)
{
    if (lost.timeLimit)
        Report("no answer from " + clockName() + " within KORDLINK_TIMEOUT (" + seconds(waitLimitMs_) + ")");
    else
        Report("Escape pressed while waiting for " + clockName());
}

// A silent terminal would leave the user guessing: say what kordlink waits
// for and how to end the wait, once a run. Not a failure: standard output
// keeps its texts.
void Link::hintLongWait()
{
    waitHinted_ = true;
    std::string how;
    if (waitLimitMs_ != 0)
        how = "KORDLINK_TIMEOUT (" + seconds(waitLimitMs_) + ") ends the wait";
    else if (platform_.keysCanCome())
        how = "press Escape to give up";
    else
        how = "standard input can give no Escape: set KORDLINK_TIMEOUT (seconds) to give up";
    platform_.printError("kordlink: waiting for " + clockName() + "; " + how + "\n");
}

Received Link::readByte()
{
    const std::uint64_t started = platform_.monotonicMs();
    for (;;) {
        std::uint8_t byte = 0;
        const LineRead got = platform_.readByte(byte);
        const bool escape = platform_.escapePressed();
        if (got == LineRead::Byte)
            return {false, byte};
        // A line that was never right is already reported as such.
        if (got == LineRead::Failed && settled_ && !lossReported_ &&
            platform_.lineTrouble().fault == LineFault::Gone) {
            lossReported_ = true;
            Report("lost the line to " + PortName() + ": " + platform_.lineTrouble().reason);
        }
        if (escape || (waitLimitMs_ != 0 && platform_.monotonicMs() - started >= waitLimitMs_)) {
            const Received lost{true, kLostByte, !escape};
            if (!lossIsQuiet_)
                ReportLoss(lost);
            return lost;
        }
        if (!waitHinted_ && platform_.monotonicMs() - started >= kWaitHintMs)
            hintLongWait();
        // A missing or vanished line answers at once; wait out the read
        // time-out before the next attempt so the loop does not spin.
        if (got == LineRead::Failed)
            platform_.pause(kReadTimeoutMs);
    }
}

void Link::SendByte(std::uint8_t byte)
{
    txSum_ = static_cast<std::uint8_t>(txSum_ + byte);
    platform_.writeByte(byte); // a lost write shows later as a missing answer
    platform_.pause(kBytePauseMs);
}

void Link::SendBytes(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        SendByte(bytes[i]);
}

void Link::SendChecksum()
{
    const std::uint8_t sum = txSum_;
    // The checksum byte counts like any byte sent; the doubled sum is never
    // used: StartCommand resets it before the next frame.
    txSum_ = static_cast<std::uint8_t>(txSum_ + sum);
    platform_.writeByte(sum);
    platform_.pause(kBytePauseMs);
    platform_.pause(kChecksumExtraPauseMs);
}

} // namespace kord
