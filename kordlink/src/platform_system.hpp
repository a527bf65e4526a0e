// The platform of the machine kordlink runs on.
#pragma once

#include "platform.hpp"

#include <memory>

namespace kord {

// First thing in main, before anything is opened: a standard stream that is
// closed is opened on the null device, so that no file or line opened later
// takes its place and gets the console's text.
void OpenClosedStandardStreams();

// Sets up the console (and, on POSIX, the signal handling) for the run.
std::unique_ptr<Platform> makeSystemPlatform();

} // namespace kord
