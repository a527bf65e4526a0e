#include "trouble.hpp"

namespace serial {

std::string permissionAdvice(unsigned mode, const std::string& ownerName, const std::string& groupName)
{
    if (groupName.empty())
        return "the user must be in the group owning the device (usually dialout)";
    constexpr unsigned groupReadWrite = 060;
    // Joining root's group is no advice to give.
    if ((mode & groupReadWrite) == groupReadWrite && groupName != "root")
        return "the user must be in the group owning the device: " + groupName;
    // Joining a group that may not read and write would not help either.
    return "only " + ownerName +
           " may open the device; a udev rule giving it to a group with read and write "
           "(GROUP=\"dialout\", MODE=\"0660\") and the user in that group let the user open it";
}

} // namespace serial
