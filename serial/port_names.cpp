// The device for COMn on this system: the program's variable read from the
// environment, the names from the system's own file.
#include "port_names.hpp"

#include <cstdlib>

namespace serial {

std::string devicePath(std::string_view programPrefix, int port)
{
    static constexpr SystemPorts kThisSystem{systemDevice, systemDeviceName};
    return deviceFor(std::getenv(portVariable(programPrefix, port).c_str()), port, kThisSystem);
}

} // namespace serial
