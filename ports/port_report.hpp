// What clock-ports says of the ports, in the same words on every system: the
// drivers' variables that are set, then each port with what the system tells
// of it, which driver reaches it, whether it may be opened and who holds it,
// and (asked for) what a Talvix clock on it answered.
#pragma once

#include "port_list.hpp"

#include <string>
#include <vector>

namespace ports {

// "set: KORDLINK_COM1=COM7 ORVELLE_COM3=\\.\COM12", or that none is.
std::string variablesLine();

// The ports given, then those the drivers' variables name that are none of
// them.
std::vector<Port> withVariablesPorts(std::vector<Port> listed);

// "kordlink: COMPORT 1" and "orvelle: ..." for the port as the variables
// stand: the ways each driver reaches it, or how to make it.
std::vector<std::string> driversReaching(const Port& port);

struct Tally {
    bool listed = false;
    bool clockAnswered = false;
};

// The port's lines; with ask, the Talvix status query is sent to it when it
// is free.
std::string describe(const Port& port, bool ask, Tally& tally);

} // namespace ports
