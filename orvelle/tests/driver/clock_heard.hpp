// What fenmar-sim heard and sent, counted from its wire log through the one
// reader, the same way by every suite that drives orvelle: its race-read
// commands, its ACKs and the clock's end marks. Counted from the bytes
// alone, so that a replay's log counts too.
#pragma once

#include "race_read_command.hpp"
#include "simulator.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace orv_tests {

inline std::size_t raceReadCommandsIn(const std::string& fromHost)
{
    return testkit::occurrences(fromHost, std::string(raceReadCommand));
}
inline std::size_t acksIn(const std::string& fromHost) { return testkit::occurrences(fromHost, "\x06"); }
// The clock's end marks: an EOT written on its own.
inline std::size_t endMarksIn(const std::vector<std::string>& clockWrites)
{
    return static_cast<std::size_t>(std::count(clockWrites.begin(), clockWrites.end(), std::string("\x04")));
}

inline std::size_t raceReadCommands(const testkit::Simulator& clock)
{
    return raceReadCommandsIn(clock.fromHost());
}
inline std::size_t acks(const testkit::Simulator& clock) { return acksIn(clock.fromHost()); }
inline std::size_t endMarks(const testkit::Simulator& clock) { return endMarksIn(clock.clockWrites()); }

// The same from a simulator's wire log by its path, as far as it is written.
inline std::size_t raceReadCommandsLogged(const std::string& logPath)
{
    return raceReadCommandsIn(testkit::fromHostOf(logPath));
}
inline std::size_t acksLogged(const std::string& logPath) { return acksIn(testkit::fromHostOf(logPath)); }
inline std::size_t endMarksLogged(const std::string& logPath)
{
    return endMarksIn(testkit::clockWritesOf(logPath));
}

} // namespace orv_tests
