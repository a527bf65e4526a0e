// The Talvix command frame: status query, command prefix and code, the
// clock's answer and the two byte-sum checksums.
#include "exit_codes.hpp"
#include "files.hpp"
#include "link.hpp"

#include <cstdlib>

namespace kord {

namespace {
constexpr std::uint8_t kStatusQuery[] = {'A', 'D', 'G', 'S'};
constexpr std::uint8_t kCommandPrefix[] = {'A', 'D', 'G'};

// The exit code for an answer other than 'O' (0xFF also when lost to Escape).
int refusalCode(std::uint8_t answer)
{
    switch (answer) {
    case 'C': return kAnswerC;
    case 'G': return kAnswerG;
    case kLostByte: return kAnswerLost;
    default: return kAnswerOther;
    }
}
} // namespace

void Link::endProcess(int code)
{
    platform_.endProcess(code);
    std::abort(); // a platform whose end returned: never go on with the exchange
}

std::optional<std::uint8_t> Link::ReceiveByte()
{
    state.aborted = false;
    const std::uint8_t byte = ReadByte();
    if (state.aborted) {
        state.aborted = false;
        return std::nullopt;
    }
    state.rxSum = static_cast<std::uint8_t>(state.rxSum + byte);
    return byte;
}

std::uint8_t Link::ReadStep() { return ReceiveByte().value_or(kLostByte); }

bool Link::StartCommand(std::uint8_t code)
{
    OpenPort(); // a line that did not open shows as a clock that never answers
    SendBytes(kStatusQuery, sizeof kStatusQuery);
    if (ReceiveByte() != kReady)
        return false;
    platform_.pause(kReadyToPrefixPauseMs);
    state.txSum = 0;
    SendBytes(kCommandPrefix, sizeof kCommandPrefix);
    SendByte(code);
    return true;
}

void Link::ReceiveBytes(std::uint8_t* buffer, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = ReadStep();
}

bool Link::ReadAnswer()
{
    state.rxSum = 0;
    const std::uint8_t answer = ReadStep();
    if (answer == kReady)
        return true;
    endProcess(refusalCode(answer));
}

bool Link::CheckChecksum()
{
    const std::uint8_t expected = state.rxSum;
    // A checksum byte lost to Escape counts as 0xFF.
    return ReadStep() == expected;
}

int GetStatus(Link& link, OutputFile& out)
{
    link.SendBytes(kStatusQuery, sizeof kStatusQuery);
    // A byte lost to Escape reads as 0xFF and fails like any byte but 'O'.
    const bool ready = link.ReadStep() == kReady;
    out.write(ready ? "OK" : "Error");
    if (!out.close())
        return kFileFailed;
    return ready ? kOk : kExchangeFailed;
}

} // namespace kord
