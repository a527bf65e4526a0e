// clock-ports: this machine's serial ports for the technician who connects a
// clock: their stable names, whether this user may open each and why not,
// whether another program holds it, and (asked for) where a Talvix clock
// answers its status query.
#include "lock_holder.hpp"
#include "port_list.hpp"
#include "serial_port.hpp"
#include "talvix_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kExitFound = 0;
constexpr int kExitNothing = 1; // no port, or no clock answered the query
constexpr int kExitUsage = 2;

// The status query, the answer of a ready clock and the pause after every
// byte are kordlink's own (talvix_line.hpp).
using kord::kBytePauseMs;
using kord::kReady;
using kord::kStatusQuery;
constexpr unsigned kReadSliceMs = 50;
constexpr int kAnswerSlices = 10; // half a second for the answer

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

void pauseMs(unsigned ms)
{
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

// The line as kordlink opens it for a Talvix clock.
serial::OpenRequest talvixLine()
{
    serial::OpenRequest request;
    request.settings = kord::kTalvixLine;
    request.modemLines = serial::ModemLines::Off;
    request.readTimeoutMs = kReadSliceMs;
    return request;
}

// What a Talvix clock on the port says to the status query; answered is set
// when any byte came back.
std::string askTalvix(const std::string& device, bool& answered, bool& busy)
{
    serial::Port port;
    const serial::Opened opened = port.open(device, talvixLine());
    if (opened == serial::Opened::Failed) {
        busy = port.trouble().fault == serial::Fault::Busy;
        return "not asked: " + port.trouble().text();
    }
    if (opened == serial::Opened::Unsettled)
        return "not asked: the device takes no serial settings: " + port.trouble().text();
    // Whatever the line held from before is no answer.
    std::uint8_t byte = 0;
    for (int left = 1000; left > 0 && port.readByte(byte) == serial::Read::Byte; --left) {}
    for (std::uint8_t query : kStatusQuery) {
        if (!port.writeByte(query))
            return "not asked: the query could not be written";
        pauseMs(kBytePauseMs);
    }
    for (int slice = 0; slice < kAnswerSlices; ++slice) {
        const serial::Read got = port.readByte(byte);
        if (got == serial::Read::Failed)
            return "the line went away: " + port.trouble().text();
        if (got != serial::Read::Byte)
            continue;
        answered = true;
        if (byte == kReady)
            return "a Talvix clock answered \"O\": ready";
        return "something answered " + hexByte(byte) +
               ", not \"O\": a Talvix clock not ready, or another device";
    }
    return "no answer to the Talvix status query";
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
    // Looked at, not opened: listing a port changes nothing on its line.
    const serial::Trouble trouble = serial::lookAt(port.device);
    if (trouble.fault != serial::Fault::None) {
        std::printf("  you may open it: no: %s\n", trouble.text().c_str());
        return;
    }
    std::printf("  you may open it: yes\n");
    const auto holder = serial::lockHolder(port.device);
    std::printf("  held by another program: %s\n", holder ? ("yes, " + *holder).c_str() : "no");
    if (!ask)
        return;
    if (holder) {
        std::printf("  clock: not asked, the port is in use\n");
        return;
    }
    bool answered = false, busy = false;
    const std::string said = askTalvix(port.device, answered, busy);
    std::printf("  clock: %s\n", busy ? "not asked, the port is in use" : said.c_str());
    found.clockAnswered = found.clockAnswered || answered;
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
