// This machine's serial ports as a technician needs to see them: the device
// and the stable name that finds it again after a replug.
#pragma once

#include <string>
#include <vector>

namespace ports {

struct Port {
    std::string device;     // /dev/ttyUSB0, or a path the caller named
    std::string namedBy;    // "KORDLINK_COM1" when an environment variable names it, else empty
    std::string stableName; // /dev/serial/by-id/... or by-path/..., else empty
};

// The serial devices the system knows (USB and built-in ports that are
// really there), then the devices the drivers' variables name.
std::vector<Port> machinePorts();

// The stable name under /dev/serial that leads to device, if any.
std::string stableNameOf(const std::string& device);

} // namespace ports
