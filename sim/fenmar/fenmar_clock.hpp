// A Fenmar clock served on a file descriptor (the master side of a
// pseudo-terminal, or a socket) on the caller's thread, for tests that keep
// the clock in their own process.
#pragma once

#include "fenmar_engine.hpp"

#include <atomic>
#include <chrono>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

namespace fenmar {

struct Event {
    std::chrono::system_clock::time_point when;
    bool fromHost;
    std::string bytes;
};

class Clock {
public:
    explicit Clock(Scenario scenario) : scenario(std::move(scenario)) {}

    // Serves the host on fd until stop is set, or, with exitAfterEnd, a short
    // while after the last reply, or once a hang-up is due (the caller then
    // closes the line). Every byte is written to log in the wire-log format.
    void run(int fd, const std::atomic<bool>& stop, std::ostream* log = nullptr, bool exitAfterEnd = false);

    // One event a read and a write, in order.
    std::vector<Event> events() const;
    // Everything the host sent, in order.
    std::string fromHost() const;
    int commandsReceived() const { return commands.load(); }
    int acksReceived() const { return acks.load(); }
    bool hungUp() const { return hungUp_.load(); }

private:
    Scenario scenario;
    std::atomic<int> commands{0};
    std::atomic<int> acks{0};
    std::atomic<bool> hungUp_{false};
    mutable std::mutex eventsMutex;
    std::vector<Event> log_;
};

} // namespace fenmar
