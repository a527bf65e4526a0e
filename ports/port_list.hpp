// This machine's serial ports as a technician needs to see them: the device,
// its stable name, who may open it and who holds it.
#pragma once

#include <optional>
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

// The program that holds the lock on device, from /proc/locks: "pid 123
// (kordlink)", or nothing when it cannot be told.
std::optional<std::string> lockHolder(const std::string& device);

} // namespace ports
