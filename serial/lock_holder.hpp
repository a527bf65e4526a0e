// Who holds a device's lock: a program that finds a line taken can say by
// whom, and the technician's port list can show it.
#pragma once

#include <optional>
#include <string>

namespace serial {

// The program that holds the flock on device, from /proc/locks: "pid 123
// (kordlink)", or nothing when it cannot be told.
std::optional<std::string> lockHolder(const std::string& device);

} // namespace serial
