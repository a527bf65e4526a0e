// What every command shares: the keys dropped at its start, the frame's opening.
#include "commands.hpp"
#include "session.hpp"

namespace kord {

void DropKeysTypedAhead(Platform& platform)
{
    // Bounded in keys and time: a standard input that never ends must not
    // hold the command back.
    constexpr int kMostKeys = 1024;
    constexpr std::uint64_t kMostMs = 100;
    const std::uint64_t started = platform.monotonicMs();
    for (int n = 0; n < kMostKeys && platform.monotonicMs() - started < kMostMs && platform.keyWaiting(); ++n)
        platform.takeKey();
}

std::optional<Outcome> OpenFrame(Session& session, std::uint8_t code, std::span<const std::uint8_t> data,
                                 unsigned pauseBeforeDataMs)
{
    Link& link = session.link;
    if (!link.StartCommand(code))
        return Outcome::Error();
    if (pauseBeforeDataMs != 0)
        session.platform.pause(pauseBeforeDataMs);
    link.SendBytes(data.data(), data.size());
    link.SendChecksum();
    if (const Answer answer = link.ReadAnswer(); !answer.ready())
        return Outcome::Refused(answer.exitCode);
    return std::nullopt;
}

} // namespace kord
