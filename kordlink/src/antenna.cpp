// RR: rings read at the clock's antenna, one line each, until Escape is
// pressed at the console between rings.
#include "commands.hpp"
#include "exit_codes.hpp"
#include "files.hpp"
#include "session.hpp"

#include <cstdio>

namespace kord {

namespace {

constexpr std::uint8_t kAntennaCode = 0x6B; // 'k'
constexpr std::uint8_t kSkipMarker = 0x6C;  // 'l': five bytes follow that are not the code
constexpr int kEscapeKey = 27;
constexpr unsigned kRingPauseMs = 1500;

constexpr const char* kReadingText =
    "Reading rings - Press 'C' on TALVIX until beep and wait 5 seconds to stop\n";
constexpr const char* kHoldText = "Hold Pigeon...\n";
constexpr const char* kReceivedText = "Ring received...\n";
constexpr const char* kDoneText = "done";

int failWithError(OutputFile& out)
{
    out.write("Error");
    out.close();
    return kExchangeFailed;
}

} // namespace

int ReadAntennaRings(Session& session, const std::string& outputPath)
{
    OutputFile out;
    if (!out.create(outputPath))
        return kFileFailed;
    Link& link = session.link;
    Platform& platform = session.platform();
    link.OpenPort();
    // A key typed before the start must not end the reading.
    while (platform.keyWaiting())
        platform.takeKey();

    for (;;) {
        if (platform.keyWaiting() && platform.takeKey() == kEscapeKey) {
            const bool written = out.close();
            platform.print(kDoneText);
            return written ? kOk : kFileFailed;
        }
        platform.print(kReadingText);
        if (!link.StartCommand(kAntennaCode))
            return failWithError(out);
        link.SendChecksum();
        link.ReadAnswer();
        platform.print(kHoldText);

        const std::uint8_t marker = link.ReadStep();
        if (marker == kLostByte)
            return failWithError(out);
        if (marker == kSkipMarker) {
            std::uint8_t skipped[5];
            link.ReceiveBytes(skipped, sizeof skipped);
        }
        link.state.rxSum = kReady; // the marker and skipped bytes do not count
        std::uint8_t code[5];
        link.ReceiveBytes(code, sizeof code);
        if (!link.CheckChecksum()) {
            out.close();
            return kExchangeFailed;
        }
        char line[13];
        std::snprintf(line, sizeof line, "%02X%02X%02X%02X%02X\r\n", code[0], code[1], code[2], code[3],
                      code[4]);
        out.write(line, 12);
        platform.print(kReceivedText);
        platform.pause(kRingPauseMs);
    }
}

} // namespace kord
