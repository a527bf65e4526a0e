// clock-ports: this machine's serial ports for the technician who connects a
// clock: their stable names, whether this user may open each and why not,
// whether another program holds it, and (asked for) where a Talvix clock
// answers its status query.
#include "port_line.hpp"
#include "port_list.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kExitFound = 0;
constexpr int kExitNothing = 1; // no port, or no clock answered the query
constexpr int kExitUsage = 2;

// The status query and the answer of a ready clock, as kordlink sends and
// awaits them: every byte followed by 3 ms.
constexpr std::uint8_t kStatusQuery[] = {'A', 'D', 'G', 'S'};
constexpr std::uint8_t kReady = 'O';
constexpr int kBytePauseMs = 3;
constexpr int kAnswerWaitMs = 500;

const char* const kUsage = "usage: clock-ports [--ask-talvix] [DEVICE...]\n"
                           "Lists this machine's serial ports (and those KORDLINK_COMn and ORVELLE_COMn\n"
                           "name), or the DEVICEs given: the stable name under /dev/serial, whether you\n"
                           "may open each and why not, and whether another program holds it.\n"
                           "  --ask-talvix  also send the Talvix status query to every port that is free\n"
                           "                and say where a clock answered (it writes to the ports: use it\n"
                           "                only where nothing else is plugged in that could mind)\n"
                           "  --help, --version\n"
                           "Exit status: 0 when a port was listed (with --ask-talvix: when a clock\n"
                           "answered), 1 when none was (or no clock answered), 2 for a bad command line.\n";

std::string hexByte(std::uint8_t byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// What a Talvix clock on the line says to the status query.
std::string askTalvix(ports::PortLine& line, bool& answered)
{
    if (!line.configure())
        return std::string("not asked: the line takes no serial settings: ") + std::strerror(line.error());
    for (std::uint8_t byte : kStatusQuery) {
        if (!line.writeByte(byte))
            return std::string("not asked: cannot write: ") + std::strerror(line.error());
        line.pauseMs(kBytePauseMs);
    }
    const auto answer = line.readByte(kAnswerWaitMs);
    if (!answer)
        return "no answer to the Talvix status query";
    answered = true;
    if (*answer == kReady)
        return "a Talvix clock answered \"O\": ready";
    return "something answered " + hexByte(*answer) +
           ", not \"O\": a Talvix clock not ready, or another device";
}

struct Found {
    bool listed = false;
    bool clockAnswered = false;
};

void describe(const ports::Port& port, bool ask, Found& found)
{
    found.listed = true;
    std::printf("%s%s\n", port.device.c_str(),
                port.namedBy.empty() ? "" : ("  (" + port.namedBy + ")").c_str());
    std::printf("  stable name: %s\n",
                port.stableName.empty() ? "none under /dev/serial" : port.stableName.c_str());
    ports::PortLine line;
    if (!line.open(port.device)) {
        std::printf("  you may open it: no: %s\n", ports::whyNotOpened(port.device, line.error()).c_str());
        return;
    }
    std::printf("  you may open it: yes\n");
    switch (line.lock()) {
    case ports::Lock::Taken: std::printf("  held by another program: no\n"); break;
    case ports::Lock::HeldElsewhere: {
        const auto holder = ports::lockHolder(port.device);
        std::printf("  held by another program: yes%s\n", holder ? (", " + *holder).c_str() : "");
        if (ask)
            std::printf("  clock: not asked, the port is in use\n");
        return;
    }
    case ports::Lock::Failed:
        std::printf("  held by another program: cannot tell: %s\n", std::strerror(line.error()));
        return;
    }
    if (ask) {
        bool answered = false;
        std::printf("  clock: %s\n", askTalvix(line, answered).c_str());
        found.clockAnswered = found.clockAnswered || answered;
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool ask = false;
    std::vector<ports::Port> named;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("clock-ports " CLOCKS_VERSION);
            return 0;
        }
        if (arg == "--ask-talvix") {
            ask = true;
            continue;
        }
        if (arg.rfind("-", 0) == 0) {
            std::fprintf(stderr, "clock-ports: unknown option %s\n%s", arg.c_str(), kUsage);
            return kExitUsage;
        }
        named.push_back({arg, {}, ports::stableNameOf(arg)});
    }
    const std::vector<ports::Port> list = named.empty() ? ports::machinePorts() : named;
    if (list.empty()) {
        std::printf(
            "no serial port found (a USB adapter shows as /dev/ttyUSB0 or /dev/ttyACM0 once plugged in)\n");
        return kExitNothing;
    }
    Found found;
    for (const ports::Port& port : list)
        describe(port, ask, found);
    if (ask)
        return found.clockAnswered ? kExitFound : kExitNothing;
    return found.listed ? kExitFound : kExitNothing;
}
