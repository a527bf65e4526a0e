#include "trouble.hpp"

namespace serial {

namespace {

// The way in: joining takes effect at the next login, so a shell opened
// before it (the one the user is typing in) still runs without the group.
std::string howToJoin(const std::string& group)
{
    return "sudo usermod -aG " + group +
           " \"$USER\"; a shell opened before that still lacks the group: newgrp " + group +
           ", or log in again";
}

} // namespace

std::string deviceWentAway(const std::string& systemWords)
{
    return "the device went away (an unplugged adapter?): " + systemWords;
}

std::string permissionAdvice(unsigned mode, const std::string& ownerName, const std::string& groupName)
{
    if (groupName.empty())
        return "the user must be in the group owning the device (usually dialout: " + howToJoin("dialout") +
               ")";
    constexpr unsigned groupReadWrite = 060;
    // Joining root's group is no advice to give.
    if ((mode & groupReadWrite) == groupReadWrite && groupName != "root")
        return "the user must be in the group owning the device: " + groupName +
               " (add the user: " + howToJoin(groupName) + ")";
    // Joining a group that may not read and write would not help either.
    return "only " + ownerName +
           " may open the device; a udev rule giving it to a group with read and write "
           "(GROUP=\"dialout\", MODE=\"0660\") and the user in that group let the user open it";
}

} // namespace serial
