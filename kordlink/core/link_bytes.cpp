// The link's byte layer: opening the line and moving single bytes, each
// write followed by its pause, each read polling the Escape key.
#include "link.hpp"

#include "tr.hpp"

namespace kord {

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
            Report(i18n::tr("lost the line to %s: %s", PortName(), platform_.lineTrouble().reason));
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
            platform_.pause(serial::kByteTimeoutMs);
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
