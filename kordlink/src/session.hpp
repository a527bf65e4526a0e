// Everything one run of kordlink keeps for the whole process: the link and
// the data tables, zero-filled at start.
#pragma once

#include "link.hpp"
#include "records.hpp"

namespace kord {

struct Session {
    explicit Session(Platform& platform) : link(platform) {}
    Platform& platform() { return link.platform(); }

    Link link;
    FancierRecord fancier{};
    RingTable rings{};
};

} // namespace kord
