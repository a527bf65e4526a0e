#include "trouble.hpp"

#include "tr.hpp"

namespace serial {

namespace {

// The way in: joining takes effect at the next login, so a shell opened
// before it (the one the user is typing in) still runs without the group.
std::string howToJoin(const std::string& group)
{
    return i18n::tr("sudo usermod -aG %s \"$USER\"; a shell opened before that still lacks the group: newgrp "
                    "%s, or log in again",
                    group, group);
}

} // namespace

std::string deviceWentAway(const std::string& systemWords)
{
    return i18n::tr("the device went away (an unplugged adapter?): %s", systemWords);
}

std::string permissionAdvice(unsigned mode, const std::string& ownerName, const std::string& groupName)
{
    if (groupName.empty())
        return i18n::tr("the user must be in the group owning the device (usually dialout: %s)",
                        howToJoin("dialout"));
    constexpr unsigned groupReadWrite = 060;
    // Joining root's group is no advice to give.
    if ((mode & groupReadWrite) == groupReadWrite && groupName != "root")
        return i18n::tr("the user must be in the group owning the device: %s (add the user: %s)", groupName,
                        howToJoin(groupName));
    // Joining a group that may not read and write would not help either.
    return i18n::tr("only %s may open the device; a udev rule giving it to a group with read and write "
                    "(GROUP=\"dialout\", MODE=\"0660\") and the user in that group let the user open it",
                    ownerName);
}

} // namespace serial
