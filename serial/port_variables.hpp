// The names of ports that need no system: the variable that names a port's
// device, the choice between that device and the system's own, and the form
// Windows opens a port by. The system's part is port_names.hpp.
#pragma once

#include <string>
#include <string_view>

namespace serial {

// The variable that names the device for COMn: programPrefix + "_COM" + n.
std::string portVariable(std::string_view programPrefix, int port);

// How a system names its ports.
struct SystemPorts {
    std::string (*device)(int port);              // its own device for COMn
    std::string (*named)(std::string_view named); // a device as a user named it, in the form it opens
};

// The device for COMn: named (the variable's value; null or empty when it is
// unset) in the system's form, else the system's own device.
std::string deviceFor(const char* named, int port, const SystemPorts& system);

// On Windows a port name as a user writes it ("COM7", "com12") becomes the
// device name that reaches every port ("\\.\COM12"); any other text is kept.
std::string windowsDeviceName(std::string_view name);

} // namespace serial
