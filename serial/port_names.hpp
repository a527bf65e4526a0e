// Which device stands for COMn on this system. A program names its own
// variables, PREFIX_COMn (KORDLINK_COM1, ORVELLE_COM3): set, it names the
// device; unset or empty, the system's own device for COMn is used.
#pragma once

#include "port_variables.hpp"

#include <string>
#include <string_view>

namespace serial {

// The device path for COMn, from that variable or the system's default:
// /dev/ttyS(n-1) on POSIX, \\.\COMn on Windows.
std::string devicePath(std::string_view programPrefix, int port);

// The system's own device for COMn (in the file of each system).
std::string systemDevice(int port);
// A device as a user named it, in the form this system opens (in the file of
// each system): on Windows through windowsDeviceName, elsewhere as it is.
std::string systemDeviceName(std::string_view named);

} // namespace serial
