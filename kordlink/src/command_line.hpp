// The command line of kordlink: its tests, the usage text and the dispatch
// of one command.
#pragma once

namespace kord {

class Platform;

void PrintUsage(Platform& platform);

// Runs the command that argv names (argv[0] is the program) and returns the
// process exit code.
int RunKordlink(Platform& platform, int argc, const char* const* argv);

} // namespace kord
