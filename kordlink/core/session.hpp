// What one run of kordlink works with: the machine and the link to the clock.
#pragma once

#include "link.hpp"

namespace kord {

struct Session {
    Session(Platform& machine, char portDigit, std::uint64_t waitLimitMs)
        : platform(machine), link(machine, portDigit, waitLimitMs)
    {}

    Platform& platform;
    Link link;
};

} // namespace kord
