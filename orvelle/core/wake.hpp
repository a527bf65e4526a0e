// What the program waits for, as its window's loop sees it: a clock, what
// ends a wait, and what the loop drives.
#pragma once

#include <cstdint>
#include <optional>

namespace orv {

// Milliseconds on a clock that never goes back.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() = 0;
};

// What ends the wait the program is in.
struct Wake {
    static constexpr std::int64_t never = INT64_MAX; // no time of its own

    std::int64_t at;      // on the clock; now or earlier: at once
    bool onBytes = false; // bytes arrive on the line, or the line fails
    bool onSent = false;  // the bytes handed to the line have gone to the system
};

// What a window's loop drives: after each call it waits for wake(), then
// calls resume().
class Resumable {
public:
    virtual ~Resumable() = default;
    // What ends the wait; none while nothing is under way.
    virtual std::optional<Wake> wake() const = 0;
    // The wake's time has come or what it names has happened (or anything
    // else: the waiting step looks again and waits on).
    virtual void resume() = 0;
};

} // namespace orv
