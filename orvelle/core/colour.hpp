// A colour of the window and its logo, as each face's painter takes it.
#pragma once

#include <cstdint>

namespace orv {

struct Colour {
    std::uint8_t red, green, blue;
};

} // namespace orv
