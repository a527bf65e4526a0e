// Why a line did not open, or was lost: the kind, for what a program says
// about it, the system's own words, and what the user can do about it.
#pragma once

#include <string>

namespace serial {

enum class Fault {
    None,
    Missing,      // no such device
    NoPermission, // the user may not open it
    Busy,         // another program holds it
    NotALine,     // a file, a folder or a pipe: never opened for writing
    Unsettled,    // a device that takes no line settings; kept open as it is
    Gone,         // held, then lost
    Other,
};

struct Trouble {
    Fault fault = Fault::None;
    std::string reason; // the system's words, or ours where it has none
    std::string advice; // what lets the user open it; empty when there is nothing to say

    // "Permission denied; the user must be in the group owning the device: dialout (add the user: ...)"
    std::string text() const { return advice.empty() ? reason : reason + "; " + advice; }
};

// Why a held line was lost when the system says its device is no more (an
// adapter unplugged): that first, then the system's words, which alone read
// as a fault of the program's.
std::string deviceWentAway(const std::string& systemWords);

// Who may open a device, from its permission bits and the names of its owner
// and group: the advice for a user who was refused. groupName empty when the
// device could not be looked at.
std::string permissionAdvice(unsigned mode, const std::string& ownerName, const std::string& groupName);

} // namespace serial
