// The platform of the machine kordlink runs on.
#pragma once

#include "platform.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kord {

// First thing in main, before anything is opened: a standard stream that is
// closed is opened on the null device, so that no file or line opened later
// takes its place and gets the console's text.
void OpenClosedStandardStreams();

// The command line's words and an environment variable's value in UTF-8, on
// Windows too, whatever its ANSI code page: a file name in any script reaches
// the run whole.
std::vector<std::string> CommandLineWords(int argc, char** argv);
std::optional<std::string> EnvironmentText(const char* name);

// Sets up the console (and, on POSIX, the signal handling) for the run.
std::unique_ptr<Platform> makeSystemPlatform();

} // namespace kord
