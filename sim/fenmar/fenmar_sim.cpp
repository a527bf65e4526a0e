// fenmar-sim: a Fenmar clock on a pseudo-terminal, for the race read of orvelle.
#include "fenmar_clock.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

std::atomic<bool> stopRequested{false};

void onSignal(int) { stopRequested = true; }

void usage()
{
    std::cerr << "usage: fenmar-sim [--scenario FILE] [--link PATH] [--log FILE] [--exit-after-end]\n"
                 "Plays a Fenmar clock on a new pseudo-terminal and prints its device path.\n"
                 "Without a scenario the clock accepts the race-read command with ACK,\n"
                 "sends three records and then the end mark. A scenario that ends\n"
                 "with \"hangup\" closes the terminal after its last record.\n";
}

fenmar::Scenario defaultScenario()
{
    fenmar::Scenario s;
    s.records = {{"0001 PT-2026-0012345 10:15:32", {}},
                 {"0002 PT-2026-0054321 10:16:07", {}},
                 {std::string("0003 PT-2026-0099999 10:17:41\x01", 31), {}}};
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    std::string scenarioPath, linkPath, logPath;
    bool exitAfterEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--scenario" || a == "--link" || a == "--log") && i + 1 < argc) {
            (a == "--scenario" ? scenarioPath : a == "--link" ? linkPath : logPath) = argv[++i];
        } else if (a == "--exit-after-end") {
            exitAfterEnd = true;
        } else {
            usage();
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }

    fenmar::Scenario scenario = defaultScenario();
    if (!scenarioPath.empty()) {
        std::ifstream in(scenarioPath);
        if (!in) {
            std::cerr << "fenmar-sim: cannot read " << scenarioPath << "\n";
            return 1;
        }
        std::string error;
        auto parsed = fenmar::parseScenario(in, error);
        if (!parsed) {
            std::cerr << "fenmar-sim: " << scenarioPath << ": " << error << "\n";
            return 1;
        }
        scenario = *parsed;
    }

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("fenmar-sim: pseudo-terminal");
        return 1;
    }
    const std::string device = ptsname(master);
    // Holding the other side open keeps the terminal alive between the
    // host's opens and closes; raw mode passes every byte untouched.
    const int slave = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    if (slave < 0 || tcgetattr(slave, &raw) != 0) {
        std::perror("fenmar-sim: terminal");
        return 1;
    }
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);

    if (!linkPath.empty()) {
        ::unlink(linkPath.c_str());
        if (::symlink(device.c_str(), linkPath.c_str()) != 0) {
            std::perror("fenmar-sim: link");
            return 1;
        }
    }

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::cout << device << std::endl;

    std::ofstream logFile;
    std::ostream* log = &std::cerr;
    if (!logPath.empty()) {
        logFile.open(logPath, std::ios::app);
        log = &logFile;
    }

    fenmar::Clock clock(scenario);
    clock.run(master, stopRequested, log, exitAfterEnd);

    // Closing both sides is the hang-up a scenario asks for: the terminal
    // goes away under the host.
    if (!linkPath.empty())
        ::unlink(linkPath.c_str());
    ::close(slave);
    ::close(master);
    return 0;
}
