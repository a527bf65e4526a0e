// The link's command frame: status query, command prefix and code, the
// clock's answer and the two byte-sum checksums.
#include "exit_codes.hpp"
#include "hex_text.hpp"
#include "link.hpp"
#include "tr.hpp"

namespace kord {

Received Link::Receive()
{
    const Received r = readByte();
    if (!r.lost)
        rxSum_ = static_cast<std::uint8_t>(rxSum_ + r.byte);
    return r;
}

Received Link::ReceiveAtRecordStart()
{
    lossIsQuiet_ = true;
    const Received r = Receive();
    lossIsQuiet_ = false;
    return r;
}

bool Link::StartCommand(std::uint8_t code)
{
    if (!OpenPort())
        return false;
    const Received status = QueryStatus();
    if (status.lost || status.byte != kReady)
        return false;
    platform_.pause(kReadyToPrefixPauseMs);
    txSum_ = 0;
    SendBytes(kCommandPrefix, sizeof kCommandPrefix);
    SendByte(code);
    return true;
}

bool Link::ReceiveBytes(std::uint8_t* buffer, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const Received r = Receive();
        buffer[i] = r.byte;
        // The frame can no longer pass its checksum: reading on would cost the
        // user one Escape per byte still expected from a clock that stalled.
        if (r.lost)
            return false;
    }
    return true;
}

Answer Link::ReadAnswer()
{
    rxSum_ = 0;
    const Received answer = Receive();
    if (answer.lost)
        return {Answer::Lost, kAnswerLost};
    if (answer.byte != kReady)
        Report(i18n::tr("the clock on %s refused the command: it answered %s instead of %s", PortName(),
                        hex_text::byte(answer.byte), hex_text::byte(kReady)));
    switch (answer.byte) {
    case kReady: return {Answer::Ready, kOk};
    case 'C': return {Answer::Refused, kAnswerC};
    case 'G': return {Answer::Refused, kAnswerG};
    case kLostByte: return {Answer::Refused, kAnswerLost};
    default: return {Answer::Refused, kAnswerOther};
    }
}

// Receive added the filler's 0xFF; one more wraps the sum to where it was
// (0xFF + 1 = 0x100). A byte lost there was never added, so it leaves one.
void Link::DropFiller() { rxSum_ = static_cast<std::uint8_t>(rxSum_ + 1); }

void Link::RestartSumAfterAnswer() { rxSum_ = kReady; }

bool Link::CheckChecksum()
{
    const std::uint8_t expected = rxSum_;
    const Received sum = Receive();
    if (sum.lost)
        return false; // a lost checksum byte never passes
    if (sum.byte != expected)
        Report(i18n::tr("checksum mismatch from the clock on %s: expected %s, received %s", PortName(),
                        hex_text::byte(expected), hex_text::byte(sum.byte)));
    return sum.byte == expected;
}

Received Link::QueryStatus()
{
    SendBytes(kStatusQuery, sizeof kStatusQuery);
    const Received status = Receive();
    if (!status.lost && status.byte != kReady)
        Report(i18n::tr("the clock on %s is not ready: it answered %s to the status query", PortName(),
                        hex_text::byte(status.byte)));
    return status;
}

} // namespace kord
