// clock-ports: this machine's serial ports for the technician who connects a
// clock: what the system tells of each, which driver reaches it, whether it
// may be opened and why not, whether another program holds it, and (asked
// for) where a Talvix clock answers its status query. The same program on
// every system; the system's part is port_list_posix.cpp or port_list_win.cpp.
#include "port_list.hpp"
#include "port_report.hpp"
#include "tr.hpp"

#include <string>
#include <vector>

namespace {

constexpr int kExitFound = 0;
constexpr int kExitNothing = 1; // no port, or no clock answered the query
constexpr int kExitUsage = 2;

std::string usage()
{
    return i18n::tr("usage: clock-ports [--ask-talvix] [%s...]\n", ports::kPortWord) +
           i18n::tr(ports::kWhatIsListed) +
           i18n::tr("  --ask-talvix  also send the Talvix status query to every port that is free\n"
                    "                and say where a clock answered (it writes to the ports: use it\n"
                    "                only where nothing else is plugged in that could mind)\n"
                    "  --help, --version\n"
                    "Exit status: 0 when a port was listed (with --ask-talvix: when a clock\n"
                    "answered), 1 when none was (or no clock answered), 2 for a bad command line.\n");
}

} // namespace

int main(int argc, char** argv)
{
    i18n::followUserLanguage();
    const std::vector<std::string> words = ports::commandWords(argc, argv);
    bool ask = false;
    std::vector<ports::Port> named;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help" || word == "-h") {
            ports::writeOut(usage());
            return kExitFound;
        }
        if (word == "--version") {
            ports::writeOut("clock-ports " CLOCKS_VERSION "\n");
            return kExitFound;
        }
        if (word == "--ask-talvix") {
            ask = true;
            continue;
        }
        if (word.rfind("-", 0) == 0) {
            ports::writeError("clock-ports: " + i18n::tr("unknown option %s", word) + "\n" + usage());
            return kExitUsage;
        }
        named.push_back(ports::portNamed(word));
    }
    const std::vector<ports::Port> list =
        named.empty() ? ports::withVariablesPorts(ports::machinePorts()) : named;
    ports::writeOut(ports::variablesLine());
    if (list.empty()) {
        ports::writeOut(i18n::tr(ports::kNoPortFound));
        return kExitNothing;
    }
    ports::Tally tally;
    for (const ports::Port& port : list)
        ports::writeOut(ports::describe(port, ask, tally));
    if (ask)
        return tally.clockAnswered ? kExitFound : kExitNothing;
    return tally.listed ? kExitFound : kExitNothing;
}
