// Who holds a device's lock: a program that finds a line taken can say by
// whom, and the technician's port list can show it.
#pragma once

#include <optional>
#include <string>

namespace serial {

// Who holds the lock every run of ours takes on device, or nothing when it is
// free or cannot be told. POSIX: the flock's holder from /proc/locks, "pid 123
// (kordlink)" (lock_holder_posix.cpp). Windows: the port's named lock, which
// only our own runs take: "another run of the clock drivers"
// (serial_port_win.cpp, beside the lock).
std::optional<std::string> lockHolder(const std::string& device);

} // namespace serial
