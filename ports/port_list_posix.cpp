// The ports on POSIX: the serial devices of /sys/class/tty with their stable
// names under /dev/serial, looked at without being opened.
#include "lock_holder.hpp"
#include "port_list.hpp"
#include "serial_port.hpp"
#include "tr.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace ports {

// Here a port is given as a path such as /dev/ttyUSB0, which portNamed uses both as the name shown
// and as the device opened.
const char* const kPortWord = "DEVICE";
const char* const kWhatIsListed =
    i18n::marked("Lists this machine's serial ports (and those KORDLINK_COMn and ORVELLE_COMn\n"
                 "name), or the DEVICEs given: the stable name under /dev/serial, which driver\n"
                 "reaches each as the variables stand, whether you may open it and why not, and\n"
                 "whether another program holds it.\n");
const char* const kNoPortFound = i18n::marked(
    "no serial port found (a USB adapter shows as /dev/ttyUSB0 or /dev/ttyACM0 once plugged in)\n");

namespace {

std::string readLine(const fs::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A built-in port the system lists whether or not a chip answers at its
// address: only a known UART type makes it real.
bool isRealPort(const fs::path& sysEntry)
{
    std::error_code ec;
    // Entries without a device link, such as virtual consoles, are not hardware ports. A ttyS
    // entry whose type file reads "0" is dropped too.
    if (!fs::exists(sysEntry / "device", ec))
        return false; // virtual consoles, pseudo-terminals
    const std::string name = sysEntry.filename().string();
    if (name.rfind("ttyS", 0) == 0)
        return readLine(sysEntry / "type") != "0";
    return true;
}

// The stable name under /dev/serial that leads to device, if any.
std::string stableNameOf(const std::string& device)
{
    std::error_code ec;
    const fs::path target = fs::canonical(device, ec);
    if (ec)
        return {};
    // Only a path that canonicalizes to the same file as device counts. The first match wins, and
    // by-id comes before by-path.
    for (const char* folder : {"/dev/serial/by-id", "/dev/serial/by-path"}) {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            names.push_back(entry.path());
        std::sort(names.begin(), names.end());
        for (const fs::path& name : names) {
            std::error_code ignored;
            if (fs::canonical(name, ignored) == target && !ignored)
                return name.string();
        }
    }
    return {};
}

} // namespace

// toName prefers the stable link, so a driver variable set to it keeps naming the same adapter,
// and falls back to the given name when there is none. The one fact line says which of the two
// cases it was.
Port portNamed(const std::string& named)
{
    const std::string stable = stableNameOf(named);
    return {named,
            named,
            stable.empty() ? named : stable,
            {},
            {stable.empty() ? i18n::tr("stable name: none under /dev/serial")
                            : i18n::tr("stable name: %s", stable)}};
}

std::vector<Port> machinePorts()
{
    std::vector<Port> found;
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("/sys/class/tty", ec))
        if (isRealPort(entry.path()))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Listed ports go through portNamed, so they carry the same facts as ports given on the
    // command line.
    for (const std::string& name : names)
        found.push_back(portNamed("/dev/" + name));
    return found;
}

bool samePort(const std::string& device, const std::string& other)
{
    std::error_code ec;
    // fs::equivalent compares the files the paths lead to, so a /dev/serial link and the node it
    // points at match.
    const bool same = fs::equivalent(device, other, ec);
    // If either path cannot be checked, for example because it does not exist, the two names are
    // compared as plain text.
    return ec ? device == other : same;
}

Access accessTo(const Port& port)
{
    // Looked at, not opened: listing a port changes nothing on its line.
    Access access{serial::lookAt(port.device), std::nullopt};
    // The lock holder is looked up only when nothing bars the port; after any fault, holder stays
    // empty.
    if (access.trouble.fault == serial::Fault::None)
        access.holder = serial::lockHolder(port.device);
    return access;
}

void pauseMs(unsigned ms)
{
    // Example: 1500 ms becomes 1 s and 500000000 ns.
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // When a signal interrupts nanosleep, it writes the time still left into t, so the loop sleeps
    // only the rest. Any other error ends the wait early.
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

// The arguments are taken as given, program name included, with no conversion.
std::vector<std::string> commandWords(int argc, char** argv) { return {argv, argv + argc}; }

void writeOut(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void writeError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

} // namespace ports
