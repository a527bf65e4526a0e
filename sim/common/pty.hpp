// A pseudo-terminal standing for a serial line: the simulators and the tests
// play the far end on its master side while a program opens the device.
#pragma once

#include <string>

namespace sim {

struct Pty {
    int master = -1;
    // Held open by us so that the line outlives the program's opens and
    // closes; never read.
    int slave = -1;
    std::string device; // the slave's path, e.g. /dev/pts/3

    Pty() = default;
    Pty(Pty&& other) noexcept;
    Pty& operator=(Pty&& other) noexcept;
    ~Pty() { close(); }
    // Closing both sides is a hang-up: the device goes away under the program.
    void close();
};

// A new pair, raw 9600 baud 8N2, the master non-blocking when asked; false
// with error set when the system has none to give.
bool openPty(Pty& pty, bool nonBlockingMaster, std::string& error);
// A new pair standing for a user's terminal: the system's settings (line
// editing, echo) but output passed as written; the master non-blocking.
bool openConsolePty(Pty& pty, std::string& error);

// Makes path a symbolic link to target in one step (an old one is replaced).
bool replaceSymlink(const std::string& target, const std::string& path);
// Removes path when it is still a link to target.
void removeSymlinkTo(const std::string& target, const std::string& path);
// Writes content to path in one step, so that a reader never sees half of it.
bool writeFileAtomically(const std::string& path, const std::string& content);

} // namespace sim
