// The platform of the machine kordlink runs on.
#pragma once

#include "platform.hpp"

#include <memory>

namespace kord {

// Sets up the console (and, on POSIX, the signal handling) for the run.
std::unique_ptr<Platform> makeSystemPlatform();

} // namespace kord
