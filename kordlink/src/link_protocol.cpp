// The Talvix command frame: status query, command prefix and code, the
// clock's answer and the two byte-sum checksums.
#include "exit_codes.hpp"
#include "link.hpp"

namespace kord {

namespace {
constexpr std::uint8_t kStatusQuery[] = {'A', 'D', 'G', 'S'};
constexpr std::uint8_t kCommandPrefix[] = {'A', 'D', 'G'};
} // namespace

Received Link::Receive()
{
    const Received r = readByte();
    if (!r.lost)
        rxSum_ = static_cast<std::uint8_t>(rxSum_ + r.byte);
    return r;
}

bool Link::StartCommand(std::uint8_t code)
{
    OpenPort(); // a line that did not open shows as a clock that never answers
    SendBytes(kStatusQuery, sizeof kStatusQuery);
    const Received status = Receive();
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
    switch (answer.byte) {
    case kReady: return {Answer::Ready, kOk};
    case 'C': return {Answer::Refused, kAnswerC};
    case 'G': return {Answer::Refused, kAnswerG};
    case kLostByte: return {Answer::Refused, kAnswerLost};
    default: return {Answer::Refused, kAnswerOther};
    }
}

void Link::DropFiller() { rxSum_ = static_cast<std::uint8_t>(rxSum_ + 1); }

void Link::RestartSumAfterAnswer() { rxSum_ = kReady; }

bool Link::CheckChecksum()
{
    const std::uint8_t expected = rxSum_;
    const Received sum = Receive();
    return !sum.lost && sum.byte == expected; // a lost checksum byte never passes
}

Received Link::QueryStatus()
{
    SendBytes(kStatusQuery, sizeof kStatusQuery);
    return Receive();
}

} // namespace kord
