// This machine's serial ports as a technician needs to see them, and what the
// system says of each. Each system has its own file (port_list_posix.cpp,
// port_list_win.cpp) behind this one interface; port_report.cpp makes the
// report from it in the same words on every system.
#pragma once

#include "trouble.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ports {

struct Port {
    std::string name;                 // as the technician names it: /dev/ttyUSB0, COM5
    std::string device;               // what is opened: /dev/ttyUSB0, \\.\COM5
    std::string toName;               // what a driver's variable names it by: one that lasts (a stable name)
    std::vector<std::string> namedBy; // the drivers' variables that name it, when the system does not list it
    std::vector<std::string> facts;   // what the system tells of it, a line each: "stable name: ..."
};

// Whether the port may be opened now, and if not why.
struct Access {
    // None when it may be opened; Busy when another program holds it and the
    // system names no holder; any other fault when it may not be opened.
    serial::Trouble trouble;
    std::optional<std::string> holder; // the program that holds it, where the system tells
};

// The serial ports the system knows, in the order they are shown.
std::vector<Port> machinePorts();

// A port as the technician or a driver's variable names it.
Port portNamed(const std::string& named);

// Whether two names lead to one port.
bool samePort(const std::string& device, const std::string& other);

// Looked at as this system allows: POSIX looks without opening; Windows
// tells only by opening it (the handle alone, no setting changed).
Access accessTo(const Port& port);

// Sleeps at least this long.
void pauseMs(unsigned ms);

// The command line's words, in UTF-8.
std::vector<std::string> commandWords(int argc, char** argv);

// Standard output and standard error, in UTF-8.
void writeOut(std::string_view text);
void writeError(std::string_view text);

// The system's own words of the usage (what a port given is called, what is
// listed) and of an empty list, in English: marked, and given through
// i18n::tr where they are said.
extern const char* const kPortWord;
extern const char* const kWhatIsListed;
extern const char* const kNoPortFound;

} // namespace ports
