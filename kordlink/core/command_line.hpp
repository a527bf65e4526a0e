// The command line of kordlink: its tests, the usage text and the dispatch
// of one command.
#pragma once

#include <cstdint>
#include <optional>

namespace kord {

class Platform;

void PrintUsage(Platform& platform);

// KORDLINK_TIMEOUT in milliseconds: 0 when unset or empty, nothing when it is
// not a positive number of seconds.
std::optional<std::uint64_t> ParseWaitLimit(const char* seconds);

// Runs the command that argv names (argv[0] is the program) and returns the
// process exit code. waitLimit is KORDLINK_TIMEOUT's value, if set: seconds
// after which a wait for the clock with no byte ends as an Escape press would.
int RunKordlink(Platform& platform, int argc, const char* const* argv, const char* waitLimit = nullptr);

} // namespace kord
