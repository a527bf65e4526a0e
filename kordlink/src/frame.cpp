// The opening every command frame shares.
#include "commands.hpp"
#include "session.hpp"

namespace kord {

// Returns nothing when the clock answers ready, so the caller goes on with its exchange. Otherwise
// it returns the Outcome to end with. The optional pause comes after the command starts and before
// the data bytes.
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
