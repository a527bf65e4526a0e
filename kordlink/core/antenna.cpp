// RR: rings read at the clock's antenna, one line each, until Escape is
// pressed at the console between rings.
#include "commands.hpp"
#include "files.hpp"
#include "record_lines.hpp"
#include "session.hpp"
#include "tr.hpp"

namespace kord {

namespace {

constexpr const char* kReadingText =
    "Reading rings - Press 'C' on TALVIX until beep and wait 5 seconds to stop\n";
constexpr const char* kHoldText = "Hold Pigeon...\n";
constexpr const char* kReceivedText = "Ring received...\n";
constexpr const char* kDoneText = "done";

} // namespace

Outcome ReadAntennaRings(Session& session, OutputFile& out)
{
    Link& link = session.link;
    Platform& platform = session.platform;
    // A port that did not open ends the reading before the user is asked
    // for a pigeon.
    if (!link.OpenPort())
        return Outcome::Error();
    // A key typed before the start must not end the reading.
    DropKeysTypedAhead(platform);

    for (;;) {
        if (platform.keyWaiting() && platform.takeKey() == kEscapeKey) {
            platform.print(kDoneText);
            return Outcome::Done();
        }
        platform.print(kReadingText);
        if (const auto ended = OpenFrame(session, kAntennaCode))
            return *ended;
        platform.print(kHoldText);

        const Received marker = link.Receive();
        if (marker.byte == kLostByte)
            return Outcome::Error();
        // A byte of the ring lost to Escape ends the reading as a wrong
        // checksum does: nothing appended.
        std::uint8_t skipped[kAntennaSkipSize];
        if (marker.byte == kAntennaSkipMarker && !link.ReceiveBytes(skipped, sizeof skipped))
            return Outcome::Failed();
        link.RestartSumAfterAnswer(); // the marker and skipped bytes do not count
        std::uint8_t code[kRingCodeSize];
        if (!link.ReceiveBytes(code, sizeof code) || !link.CheckChecksum())
            return Outcome::Failed();
        // A ring is taken only once it is in the file: reading on would
        // have the user hold pigeons whose rings are lost.
        if (!out.write(FormatAntennaRing(code))) {
            link.Report(i18n::tr("the ring just read could not be stored; reading stopped"));
            return Outcome::NotStored();
        }
        platform.print(kReceivedText);
        platform.pause(kAntennaRingPauseMs);
    }
}

} // namespace kord
